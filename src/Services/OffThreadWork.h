#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace KelmControl::Services {

// Tells the awaiting thread that the work has ended; carries nothing. Done is
// emitted on the worker thread and reaches the object's own thread queued,
// through a connection made before the work starts, so that it is never
// missed; Arrived is then emitted there, where the awaiting side listens.
class OffThreadDone : public QObject {
    Q_OBJECT
public:
    OffThreadDone();
    // On the worker thread.
    void Tell();
signals:
    void Done();
    void Arrived();
};

// Runs `work` on a thread of its own and resumes on the calling thread with
// its result. The work and its result cross under a mutex, where the thread
// sanitizer sees them; the wake-up itself carries nothing. For short work
// that never blocks (a file read that refuses FIFOs and devices).
template <typename T>
QCoro::Task<T> OnWorkerThread(std::function<T()> work) {
    struct Handoff {
        std::mutex Lock;
        std::optional<T> Result;
    };
    auto handoff = std::make_shared<Handoff>();
    auto done = std::make_unique<OffThreadDone>();
    OffThreadDone* tell = done.get();
    std::thread([handoff, work = std::move(work), tell] {
        T result = work();
        // Told under the lock: the awaiting side, which ends (and destroys
        // `done`) only after taking the result under it, outlives the telling.
        std::lock_guard lock(handoff->Lock);
        handoff->Result = std::move(result);
        tell->Tell();
    }).detach();
    for (;;) {
        {
            std::lock_guard lock(handoff->Lock);
            if (handoff->Result) {
                T result = std::move(*handoff->Result);
                co_return result;
            }
        }
        co_await qCoro(done.get(), &OffThreadDone::Arrived);
    }
}

}  // namespace KelmControl::Services
