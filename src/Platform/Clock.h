#pragma once

#include <QCoroTask>
#include <chrono>
#include <cstdint>

namespace KelmControl::Platform {

// Source of the millisecond tick counter and of delays; tests install their own
// to step time (across the 2^32 wrap too) without sleeping.
class ITickSource {
public:
    virtual ~ITickSource() = default;
    virtual std::uint32_t Ticks() = 0;
    virtual QCoro::Task<> Delay(std::chrono::milliseconds duration) = 0;
};

class Clock {
public:
    // Milliseconds since an arbitrary start, as an unsigned 32-bit number that wraps.
    static std::uint32_t Ticks();
    // Resumes on the calling thread's event loop after the duration, never before.
    static QCoro::Task<> Delay(std::chrono::milliseconds duration);
    // Installs a source (not owned); nullptr restores the system clock.
    static void Install(ITickSource* source);
};

}  // namespace KelmControl::Platform
