#pragma once

#include <QCoroTask>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Platform/Clock.h"

namespace KelmControl::Testing {

// A clock the test steps by hand. Delays complete when Advance passes their
// deadline, resuming the waiting coroutine inside Advance.
class ManualClock final : public Platform::ITickSource {
public:
    explicit ManualClock(std::uint32_t start = 0);
    ~ManualClock() override;

    std::uint32_t Ticks() override;
    QCoro::Task<> Delay(std::chrono::milliseconds duration) override;

    void Set(std::uint32_t ticks);
    // Moves time forward in 1 ms steps, completing due delays in deadline order.
    void Advance(std::uint32_t milliseconds);
    std::size_t PendingDelays() const;

private:
    struct Waiter {
        std::uint64_t deadline;
        std::coroutine_handle<> handle;
    };
    struct Awaiter;

    mutable std::mutex m_mutex;
    std::uint64_t m_now;  // not wrapped; Ticks() truncates
    std::vector<Waiter> m_waiters;
};

}  // namespace KelmControl::Testing
