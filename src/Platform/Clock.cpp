#include "Platform/Clock.h"

#include <QCoroTimer>
#include <QTimer>
#include <atomic>

namespace KelmControl::Platform {

namespace {

class SystemTickSource final : public ITickSource {
public:
    std::uint32_t Ticks() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
    }
    // A precise timer: a coarse one (QCoro::sleepFor's) may fire 5 % early,
    // and the delays here are protocol pauses that must not be cut short.
    QCoro::Task<> Delay(std::chrono::milliseconds duration) override {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(duration);
        co_await timer;
    }
};

SystemTickSource g_system;
std::atomic<ITickSource*> g_source{&g_system};

}  // namespace

std::uint32_t Clock::Ticks() { return g_source.load(std::memory_order_acquire)->Ticks(); }

QCoro::Task<> Clock::Delay(std::chrono::milliseconds duration) {
    co_await g_source.load(std::memory_order_acquire)->Delay(duration);
}

void Clock::Install(ITickSource* source) {
    g_source.store(source ? source : &g_system, std::memory_order_release);
}

}  // namespace KelmControl::Platform
