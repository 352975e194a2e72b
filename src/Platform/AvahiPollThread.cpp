#include "Platform/AvahiPollThread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <memory>
#include <stdexcept>

namespace KelmControl::Platform {

AvahiPollThread::AvahiPollThread() {
    m_poll = avahi_threaded_poll_new();
    if (!m_poll) throw std::runtime_error("Avahi: cannot create its event loop");
    m_api = avahi_threaded_poll_get(m_poll);
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        avahi_threaded_poll_free(m_poll);
        throw std::runtime_error("Avahi: cannot create the wake-up descriptor");
    }
    // Registered before the thread runs, so no lock is needed.
    m_wakeWatch = m_api->watch_new(m_api, m_wakeFd, AVAHI_WATCH_IN, &OnWakeUp, this);
    if (!m_wakeWatch || avahi_threaded_poll_start(m_poll) < 0) {
        if (m_wakeWatch) m_api->watch_free(m_wakeWatch);
        avahi_threaded_poll_free(m_poll);
        close(m_wakeFd);
        throw std::runtime_error("Avahi: cannot start its thread");
    }
    m_running = true;
}

AvahiPollThread::~AvahiPollThread() {
    Stop();
    m_api->watch_free(m_wakeWatch);
    avahi_threaded_poll_free(m_poll);
    close(m_wakeFd);
}

void AvahiPollThread::Post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_running) return;
        m_tasks.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    // A full counter already guarantees a wake-up, so a failed write is harmless.
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
}

void AvahiPollThread::RunAndStop(const std::function<void()>& lastTask) {
    bool running = false;
    {
        std::lock_guard lock(m_mutex);
        running = m_running;
    }
    bool ranThere = false;
    if (running) {
        // The posted item alone owns the promise: a task dropped by a
        // concurrent stop (or refused by Post) breaks it, which ends the wait.
        // The task is copied, so Avahi's thread never reads the caller's stack.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ran = done->get_future();
        Post([task = lastTask, done = std::move(done)] {
            task();
            done->set_value();
        });
        ran.wait();
        try {
            ran.get();
            ranThere = true;
        } catch (const std::future_error&) {
        }
    }
    Stop();
    // Dropped: Avahi's thread has ended now, so this thread may touch its objects.
    if (!ranThere) lastTask();
}

void AvahiPollThread::Stop() {
    // Held across the join, so a second caller returns only once the thread has ended.
    std::lock_guard stopping(m_stopMutex);
    {
        std::lock_guard lock(m_mutex);
        if (!m_running) return;
        m_running = false;
    }
    avahi_threaded_poll_stop(m_poll);
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_tasks);
    }
    // Destroyed outside the lock: a dropped task's promise wakes its waiter.
}

void AvahiPollThread::OnWakeUp(AvahiWatch*, int fd, AvahiWatchEvent, void* self) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(fd, &count, sizeof count);
    static_cast<AvahiPollThread*>(self)->RunQueued();
}

void AvahiPollThread::RunQueued() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty() || !m_running) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

}  // namespace KelmControl::Platform
