/*
 * Measures how late each timer tick comes against the one before it and keeps the worst case since
 * construction or the last reset.
 */
#include "LatenessProbe.h"

#include <algorithm>

#include "ProcStats.h"

namespace KelmBench {

LatenessProbe::LatenessProbe(int intervalMs) : m_intervalNs(std::int64_t{intervalMs} * 1000000) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_timer.start();
    m_last = NowNs();
}

void LatenessProbe::Reset() {
    m_last = NowNs();
    m_worstNs = 0;
}

void LatenessProbe::Tick() {
    const std::int64_t now = NowNs();
    // With a 5 ms interval, a tick 12 ms after the last is 7 ms late.
    m_worstNs = std::max(m_worstNs, now - m_last - m_intervalNs);
    m_last = now;
}

}  // namespace KelmBench
