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
// only grows. The owning thread runs the work in rounds: a post into an idle
// dispatcher is run at once, but a round begins at least a few milliseconds
// after the previous one, so work that keeps coming gathers and wakes the
// thread once per round rather than once per post.
class Dispatcher final : public IDispatcher {
public:
    Dispatcher();
    ~Dispatcher() override;
    // One per thread, shared by everyone who asks on it while anyone holds
    // it: the view models' work then shares the owning thread's wake-ups.
    static std::shared_ptr<IDispatcher> ForCurrentThread();

    void Post(std::function<void()> work) override;

private:
    struct Queue;

    // The work crosses threads through this queue, under a standard mutex, so
    // the hand-over is visible to ThreadSanitizer; the eventfd and the timerfd
    // only wake the owning thread.
    std::shared_ptr<Queue> m_queue;
    std::unique_ptr<QObject> m_context;
};

}  // namespace KelmControl::Platform
