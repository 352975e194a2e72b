#include "View/InputMeter.h"

#include <QWidget>
#include <algorithm>

#include "Platform/CompositeFormat.h"
#include "Platform/ResourceLoader.h"
#include "View/LedPainter.h"

namespace KelmControl::View {

InputMeter::InputMeter(QWidget* meter, LedPainter& painter, const std::array<Led, 4>& leds)
    : m_meter(meter), m_painter(painter), m_leds(leds) {
    for (Led& led : m_leds) {
        led.handle = m_painter.Handle(led.widget);
        m_painter.Show(led.handle, led.off);
    }
    AccessibleParts::SetRole(m_meter, QAccessible::ProgressBar, 0, 4, this);
}

InputMeter::~InputMeter() {
    if (LedFrameClock* clock = LedFrameClock::Existing()) clock->Forget(this);
}

int InputMeter::StepOf(std::uint32_t level) {
    int lit = 0;
    while (lit < int(THRESHOLDS.size()) && level > THRESHOLDS[lit]) ++lit;
    return lit;
}

bool InputMeter::Show(std::uint32_t level) {
    const int lit = StepOf(level);
    if (lit == m_lit) return false;
    for (int i = std::min(lit, m_lit); i < std::max(lit, m_lit); ++i) {
        const Led& led = m_leds[i];
        m_painter.Show(led.handle, i < lit ? led.on : led.off);
    }
    m_lit = lit;
    if (!m_waitingToAnnounce) Announce();
    return true;
}

void InputMeter::Announce() {
    if (m_lit == m_announced) return;
    const Clock::time_point now = Clock::now();
    if (now - m_lastAnnouncement < ANNOUNCEMENT_SPACING) {
        if (!m_waitingToAnnounce) {
            m_waitingToAnnounce = true;
            LedFrameClock::Instance().Request(this);
        }
        return;
    }
    m_announced = m_lit;
    m_lastAnnouncement = now;
    AccessibleParts::ValueChanged(m_meter, m_lit);
}

void InputMeter::OnFrame() {
    m_waitingToAnnounce = false;
    Announce();
}

QString InputMeter::StepText(int lit) {
    if (lit <= 0) return Platform::ResourceLoader::GetString(QStringLiteral("MeterQuietText"));
    return Platform::FormatComposite(
        Platform::ResourceLoader::GetString(QStringLiteral("MeterAboveText")),
        {QString::fromUtf8(MARKS[std::min<std::size_t>(lit, MARKS.size()) - 1])});
}

QString InputMeter::LevelText() const { return StepText(m_lit); }

}  // namespace KelmControl::View
