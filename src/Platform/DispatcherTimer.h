/*
 * Offers a repeating timer as an interface with a QTimer behind it: subscribe to Tick, set an
 * interval and Start; ticks repeat until Stop.
 */
#pragma once

#include <chrono>
#include <memory>

#include "Platform/Event.h"

class QTimer;

namespace KelmControl::Platform {

// A repeating timer that ticks on the thread that owns it.
class ITimer {
public:
    virtual ~ITimer() = default;
    virtual void SetInterval(std::chrono::milliseconds interval) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    virtual Event<EventArgs>& Tick() = 0;
};

class DispatcherTimer final : public ITimer {
public:
    DispatcherTimer();
    // Defined in the source file, where QTimer is complete, because unique_ptr needs the full type
    // to delete it.
    ~DispatcherTimer() override;

    void SetInterval(std::chrono::milliseconds interval) override;
    // On a running timer this begins the interval afresh.
    void Start() override;
    void Stop() override;
    bool IsRunning() const override;
    Event<EventArgs>& Tick() override { return m_tick; }

private:
    std::unique_ptr<QTimer> m_timer;
    Event<EventArgs> m_tick;
};

}  // namespace KelmControl::Platform
