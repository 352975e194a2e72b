/*
 * Turns each QTimer timeout into a Tick event, raised on the thread that created the object; ticks
 * need that thread's event loop to be running.
 */
#include "Platform/DispatcherTimer.h"

#include <QTimer>

namespace KelmControl::Platform {

DispatcherTimer::DispatcherTimer() : m_timer(std::make_unique<QTimer>()) {
    // Qt's default coarse timer may be off by 5% of the interval.
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { m_tick.Raise(this, EventArgs{}); });
}

DispatcherTimer::~DispatcherTimer() = default;

void DispatcherTimer::SetInterval(std::chrono::milliseconds interval) { m_timer->setInterval(interval); }
void DispatcherTimer::Start() { m_timer->start(); }
void DispatcherTimer::Stop() { m_timer->stop(); }
bool DispatcherTimer::IsRunning() const { return m_timer->isActive(); }

}  // namespace KelmControl::Platform
