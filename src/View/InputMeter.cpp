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

bool InputMeter::Show(std::uint32_t level) {
    int lit = 0;
    while (lit < int(THRESHOLDS.size()) && level > THRESHOLDS[lit]) ++lit;
    if (lit == m_lit) return false;
    for (int i = std::min(lit, m_lit); i < std::max(lit, m_lit); ++i) {
        const Led& led = m_leds[i];
        m_painter.Show(led.handle, i < lit ? led.on : led.off);
    }
    m_lit = lit;
    AccessibleParts::ValueChanged(m_meter, lit);
    return true;
}

QString InputMeter::LevelText() const {
    if (m_lit == 0) return Platform::ResourceLoader::GetString(QStringLiteral("MeterQuietText"));
    return Platform::FormatComposite(
        Platform::ResourceLoader::GetString(QStringLiteral("MeterAboveText")),
        {QString::fromUtf8(MARKS[m_lit - 1])});
}

}  // namespace KelmControl::View
