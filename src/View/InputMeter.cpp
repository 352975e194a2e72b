#include "View/InputMeter.h"

#include "Platform/CompositeFormat.h"
#include "Platform/ResourceLoader.h"
#include "View/LedPainter.h"

namespace KelmControl::View {

bool InputMeter::Show(std::uint32_t level) {
    bool changed = false;
    for (std::size_t i = 0; i < m_leds.size(); ++i) {
        const bool on = level > THRESHOLDS[i];
        if (on == m_on[i]) continue;
        m_on[i] = on;
        LedPainter::SetFill(m_leds[i].widget, on ? m_leds[i].on : m_leds[i].off);
        changed = true;
    }
    return changed;
}

int InputMeter::Lit() const {
    int lit = 0;
    for (const bool on : m_on) lit += on ? 1 : 0;
    return lit;
}

QString InputMeter::LevelText() const {
    const int lit = Lit();
    if (lit == 0) return Platform::ResourceLoader::GetString(QStringLiteral("MeterQuietText"));
    return Platform::FormatComposite(
        Platform::ResourceLoader::GetString(QStringLiteral("MeterAboveText")),
        {QString::fromUtf8(MARKS[lit - 1])});
}

}  // namespace KelmControl::View
