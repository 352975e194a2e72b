#pragma once

#include <avahi-common/thread-watch.h>

#include <deque>
#include <functional>
#include <mutex>

namespace KelmControl::Platform {

// Avahi's worker thread (an avahi_threaded_poll) plus a task queue into it.
// Avahi objects made on this poll are touched only from tasks and Avahi
// callbacks, which all run on this thread; Post works from any thread,
// including this one, and never takes Avahi's lock.
class AvahiPollThread {
public:
    AvahiPollThread();
    ~AvahiPollThread();

    AvahiPollThread(const AvahiPollThread&) = delete;
    AvahiPollThread& operator=(const AvahiPollThread&) = delete;

    const AvahiPoll* Api() const { return m_api; }

    // Runs the task on the thread, after the tasks posted before it.
    void Post(std::function<void()> task);

    // Runs the task on the thread and waits for it, then ends the thread and
    // drops the tasks still queued. Owners free their Avahi objects in that
    // last task, so that only one thread at a time ever touches them. When
    // the thread has already ended (or ends meanwhile from another caller),
    // the task runs on the caller's thread once it has. Any thread may call
    // it, at the same time too, but the Avahi thread itself.
    void RunAndStop(const std::function<void()>& lastTask);

private:
    static void OnWakeUp(AvahiWatch* watch, int fd, AvahiWatchEvent event, void* self);
    void RunQueued();
    void Stop();

    AvahiThreadedPoll* m_poll = nullptr;
    const AvahiPoll* m_api = nullptr;
    int m_wakeFd = -1;
    AvahiWatch* m_wakeWatch = nullptr;
    bool m_running = false;

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    std::mutex m_stopMutex;
};

}  // namespace KelmControl::Platform
