#pragma once

#include <functional>
#include <memory>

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
//
// A steady flow of posts allocates nothing here: the queue is a ring that
// only grows, and the owning thread is woken through an eventfd, once for
// all the work that arrives before it runs.
class Dispatcher final : public IDispatcher {
public:
    Dispatcher();
    ~Dispatcher() override;
    static std::shared_ptr<IDispatcher> ForCurrentThread();

    void Post(std::function<void()> work) override;

private:
    struct Queue;

    // The work crosses threads through this queue, under a standard mutex, so
    // the hand-over is visible to ThreadSanitizer; the eventfd only wakes the
    // owning thread.
    std::shared_ptr<Queue> m_queue;
    std::unique_ptr<QObject> m_context;
};

}  // namespace KelmControl::Platform
