#pragma once

#include <coroutine>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace KelmControl::Testing {

// Holds coroutines that await Wait() while closed; Open resumes them in the
// order they arrived, on the opening thread. Safe to use from several threads.
class Gate {
public:
    enum class EStart { Closed, Open };

    explicit Gate(EStart start = EStart::Closed) : m_closed(start == EStart::Closed) {}

    bool IsClosed() const {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }
    void Close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    void Open() {
        std::vector<std::coroutine_handle<>> waiting;
        {
            std::lock_guard lock(m_mutex);
            m_closed = false;
            waiting = std::exchange(m_waiting, {});
        }
        for (auto handle : waiting) handle.resume();
    }
    std::size_t Waiting() const {
        std::lock_guard lock(m_mutex);
        return m_waiting.size();
    }

    // Resumes at once when the gate is open.
    auto Wait() {
        struct Awaiter {
            Gate* gate;
            bool await_ready() const { return !gate->IsClosed(); }
            bool await_suspend(std::coroutine_handle<> handle) { return gate->Park(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    // False when the gate opened meanwhile, so the caller goes on at once.
    bool Park(std::coroutine_handle<> handle) {
        std::lock_guard lock(m_mutex);
        if (!m_closed) return false;
        m_waiting.push_back(handle);
        return true;
    }

    mutable std::mutex m_mutex;
    bool m_closed;
    std::vector<std::coroutine_handle<>> m_waiting;
};

}  // namespace KelmControl::Testing
