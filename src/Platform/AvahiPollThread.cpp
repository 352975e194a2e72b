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
    if (!running) {
        lastTask();
        return;
    }
    // The task and its completion are owned by the posted item, so Avahi's
    // thread never reads the caller's stack; a task dropped by a concurrent
    // stop breaks the promise, which also ends the wait.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    Post([task = lastTask, done] {
        task();
        done->set_value();
    });
    ran.wait();
    Stop();
}

void AvahiPollThread::Stop() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_running) return;
        m_running = false;
    }
    avahi_threaded_poll_stop(m_poll);
    std::lock_guard lock(m_mutex);
    m_tasks.clear();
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
