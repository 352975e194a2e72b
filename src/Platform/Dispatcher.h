#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace KelmControl::Platform {

// Posts work to one thread's event loop without waiting; items run one at a
// time, in the order posted. Posting is safe from any thread.
class IDispatcher {
public:
    virtual ~IDispatcher() = default;
    virtual void Post(std::function<void()> work) = 0;
};

// A dispatcher for the event loop of the thread that creates it (the UI
// thread, for the view models). Destroy it on that thread.
class Dispatcher final : public IDispatcher {
public:
    Dispatcher();
    ~Dispatcher() override;
    static std::shared_ptr<IDispatcher> ForCurrentThread();

    void Post(std::function<void()> work) override;

private:
    struct Queue {
        std::mutex mutex;
        std::deque<std::function<void()>> items;
    };

    // The work crosses threads through this queue, under a standard mutex, so
    // the hand-over is visible to ThreadSanitizer (Qt's own event queue uses
    // futexes it cannot see); Qt's queued call only wakes the owning thread.
    std::shared_ptr<Queue> m_queue;
    std::unique_ptr<QObject> m_context;
};

}  // namespace KelmControl::Platform
