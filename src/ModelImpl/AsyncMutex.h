#pragma once

#include <coroutine>
#include <deque>
#include <mutex>
#include <utility>

namespace KelmControl::ModelImpl {

// A lock for coroutines: a second locker waits without blocking its thread
// until the holder's guard is released, and lockers are served in the order
// they came. The waiter that takes over resumes on the releasing thread.
class AsyncMutex {
public:
    class [[nodiscard]] Guard {
    public:
        explicit Guard(AsyncMutex* mutex) : m_mutex(mutex) {}
        Guard(Guard&& other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (m_mutex) m_mutex->Unlock();
        }

    private:
        AsyncMutex* m_mutex;
    };

    auto Lock() {
        struct Awaiter {
            AsyncMutex* mutex;
            bool await_ready() { return mutex->TryLock(); }
            bool await_suspend(std::coroutine_handle<> handle) { return mutex->LockOrPark(handle); }
            Guard await_resume() { return Guard(mutex); }
        };
        return Awaiter{this};
    }

private:
    bool TryLock() {
        std::lock_guard lock(m_mutex);
        if (m_locked) return false;
        m_locked = true;
        return true;
    }

    // False when the lock was free and is now taken; true when parked.
    bool LockOrPark(std::coroutine_handle<> handle) {
        std::lock_guard lock(m_mutex);
        if (!m_locked) {
            m_locked = true;
            return false;
        }
        m_waiters.push_back(handle);
        return true;
    }

    // The lock passes straight to the next waiter, so nobody can slip in between.
    void Unlock() {
        std::coroutine_handle<> next;
        {
            std::lock_guard lock(m_mutex);
            if (m_waiters.empty()) {
                m_locked = false;
                return;
            }
            next = m_waiters.front();
            m_waiters.pop_front();
        }
        next.resume();
    }

    std::mutex m_mutex;
    bool m_locked = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

}  // namespace KelmControl::ModelImpl
