#include "View/LedFrameClock.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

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
    m_running.reserve(64);
}

LedFrameClock& LedFrameClock::Instance() {
    auto& clock = Clock();
    if (!clock) clock = new LedFrameClock(QCoreApplication::instance());
    return *clock;
}

LedFrameClock* LedFrameClock::Existing() { return Clock().data(); }

void LedFrameClock::Request(Client* client) {
    m_waiting.push_back(client);
    if (!m_timer.isActive()) m_timer.start();
}

void LedFrameClock::Forget(Client* client) {
    std::erase(m_waiting, client);
    // A client that goes during a frame (one's repaint closing another) is
    // not called after.
    std::replace(m_running.begin(), m_running.end(), client, static_cast<Client*>(nullptr));
}

void LedFrameClock::Frame() {
    if (m_waiting.empty()) {
        m_timer.stop();
        return;
    }
    m_running.swap(m_waiting);
    for (std::size_t i = 0; i < m_running.size(); ++i) {
        if (Client* client = m_running[i]) client->OnFrame();
    }
    m_running.clear();
}

}  // namespace KelmControl::View
