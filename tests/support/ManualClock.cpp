/*
 * Implements a tick source moved by hand, which registers itself with Platform::Clock for as long
 * as it lives. Delay turns a duration into a deadline and parks the coroutine in m_waiters;
 * Advance steps the time, takes out the waiters that are due and resumes them. One mutex guards
 * both the time and the waiters, and it is released before a resume because the resumed code may
 * call Ticks or Delay again.
 */
#include "ManualClock.h"

#include <algorithm>

namespace KelmControl::Testing {

struct ManualClock::Awaiter {
    ManualClock* clock;
    std::uint64_t deadline;
    // Never ready, so even a zero delay waits for the next step of Advance.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        std::lock_guard lock(clock->m_mutex);
        clock->m_waiters.push_back({deadline, handle});
    }
    void await_resume() const noexcept {}
};

ManualClock::ManualClock(std::uint32_t start) : m_now(start) { Platform::Clock::Install(this); }

ManualClock::~ManualClock() { Platform::Clock::Install(nullptr); }

std::uint32_t ManualClock::Ticks() {
    std::lock_guard lock(m_mutex);
    return static_cast<std::uint32_t>(m_now);
}

QCoro::Task<> ManualClock::Delay(std::chrono::milliseconds duration) {
    std::uint64_t deadline;
    {
        std::lock_guard lock(m_mutex);
        // At time 100 a delay of 50 gets the deadline 150.
        deadline = m_now + static_cast<std::uint64_t>(duration.count());
    }
    co_await Awaiter{this, deadline};
}

// Jumps without resuming anyone; delays that are now due complete at the next step of Advance.
void ManualClock::Set(std::uint32_t ticks) {
    std::lock_guard lock(m_mutex);
    m_now = ticks;
}

void ManualClock::Advance(std::uint32_t milliseconds) {
    for (std::uint32_t step = 0; step < milliseconds; ++step) {
        std::vector<std::coroutine_handle<>> due;
        {
            std::lock_guard lock(m_mutex);
            ++m_now;
            // Stable, so equal deadlines keep their order of arrival.
            std::stable_sort(
                m_waiters.begin(), m_waiters.end(),
                [](const Waiter& a, const Waiter& b) { return a.deadline < b.deadline; });
            auto it = m_waiters.begin();
            while (it != m_waiters.end() && it->deadline <= m_now) {
                due.push_back(it->handle);
                it = m_waiters.erase(it);
            }
        }
        for (auto handle : due) handle.resume();
    }
}

std::size_t ManualClock::PendingDelays() const {
    std::lock_guard lock(m_mutex);
    return m_waiters.size();
}

}  // namespace KelmControl::Testing
