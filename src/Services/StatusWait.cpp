#include "Services/StatusWait.h"

#include "Services/Wakeup.h"

namespace KelmControl::Services {

QCoro::Task<bool> WaitForUnit(std::shared_ptr<Model::IKelmDevice> device,
                              std::function<bool()> ready, std::chrono::milliseconds timeout) {
    if (ready()) co_return true;
    Wakeup wakeup;
    // Raised on the delivery thread; the unsubscribe below waits for a raise
    // in progress, so the handler never outlives the wake-up.
    const auto subscription =
        device->OnStatusChanged().Subscribe([&wakeup](void*, const auto&) { wakeup.Wake(); });
    const bool done = co_await wakeup.WaitUntil(std::move(ready), timeout);
    device->OnStatusChanged().Unsubscribe(subscription);
    co_return done;
}

QCoro::Task<bool> WaitForStatus(std::shared_ptr<Model::IKelmDevice> device,
                                std::chrono::milliseconds timeout) {
    const Model::IKelmDevice* unit = device.get();
    co_return co_await WaitForUnit(
        std::move(device), [unit] { return unit->Status().IsValid(); }, timeout);
}

}  // namespace KelmControl::Services
