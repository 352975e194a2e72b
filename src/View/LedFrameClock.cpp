#include "View/LedFrameClock.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

#include "View/LedPainter.h"

namespace KelmControl::View {

namespace {

QPointer<LedFrameClock>& Clock() {
    static QPointer<LedFrameClock> clock;
    return clock;
}

}  // namespace

LedFrameClock::LedFrameClock(QObject* parent) : QObject(parent) {
    // Rounded up and precise: a coarse timer may come 5 % early.
    m_timer.setInterval((1000 + FRAMES_PER_SECOND - 1) / FRAMES_PER_SECOND);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { Frame(); });
    m_waiting.reserve(64);
}

LedFrameClock& LedFrameClock::Instance() {
    auto& clock = Clock();
    if (!clock) clock = new LedFrameClock(QCoreApplication::instance());
    return *clock;
}

LedFrameClock* LedFrameClock::Existing() { return Clock().data(); }

void LedFrameClock::Request(LedPainter* painter) {
    m_waiting.push_back(painter);
    if (!m_timer.isActive()) m_timer.start();
}

void LedFrameClock::Forget(LedPainter* painter) { std::erase(m_waiting, painter); }

void LedFrameClock::Frame() {
    if (m_waiting.empty()) {
        m_timer.stop();
        return;
    }
    // Painting requests nothing, so the list stays as it is meanwhile.
    for (LedPainter* painter : m_waiting) painter->RepaintChanged();
    m_waiting.clear();
}

}  // namespace KelmControl::View
