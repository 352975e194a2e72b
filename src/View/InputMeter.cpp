#include "View/InputMeter.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "Platform/CompositeFormat.h"
#include "Platform/ResourceLoader.h"
#include "View/LedPainter.h"

namespace KelmControl::View {

namespace {

constexpr const char* METER_PROPERTY = "kelmInputMeter";
// The LEDs' size, the room above them, between them and above their marks.
constexpr int LED_SIDE = 20;
constexpr int TOP_MARGIN = 4;
constexpr int LED_SPACING = 14;
constexpr int MARK_SPACING = 1;

// One bit per lit LED, from the lowest.
unsigned LitMask(int lit) { return (1u << lit) - 1u; }

}  // namespace

InputMeter::InputMeter(QWidget* meter, const QColor& surface, const std::array<Led, 4>& leds)
    : m_meter(meter), m_surface(surface), m_leds(leds) {
    m_meter->setAttribute(Qt::WA_OpaquePaintEvent);
    m_meter->setAttribute(Qt::WA_NoSystemBackground);
    m_meter->setProperty(METER_PROPERTY, QVariant::fromValue(static_cast<QObject*>(this)));
    m_meter->installEventFilter(this);
    Arrange();
    AccessibleParts::SetRole(m_meter, QAccessible::ProgressBar, 0, 4, this);
}

InputMeter::~InputMeter() {
    if (LedFrameClock* clock = LedFrameClock::Existing()) clock->Forget(this);
}

InputMeter* InputMeter::Of(const QWidget* meter) {
    return static_cast<InputMeter*>(meter->property(METER_PROPERTY).value<QObject*>());
}

int InputMeter::StepOf(std::uint32_t level) {
    int lit = 0;
    while (lit < int(THRESHOLDS.size()) && level > THRESHOLDS[lit]) ++lit;
    return lit;
}

QString InputMeter::StepText(int lit) {
    if (lit <= 0) return Platform::ResourceLoader::GetString(QStringLiteral("MeterQuietText"));
    const int mark = std::min(lit, int(MARKS.size())) - 1;
    return Platform::FormatComposite(
        Platform::ResourceLoader::GetString(QStringLiteral("MeterAboveText")),
        {QString::fromUtf8(MARKS[mark])});
}

bool InputMeter::Show(std::uint32_t level) {
    const int lit = StepOf(level);
    if (lit == m_lit) return false;
    m_lit = lit;
    RequestFrame();
    if (!m_announcementWaits) Announce();
    return true;
}

const QBrush& InputMeter::Fill(int index) const {
    const Led& led = m_leds[static_cast<std::size_t>(std::clamp(index, 0, 3))];
    return index < m_lit ? led.on : led.off;
}

QRect InputMeter::LedRect(int index) const {
    return m_ledRects[static_cast<std::size_t>(std::clamp(index, 0, 3))];
}

QString InputMeter::LevelText() const { return StepText(m_lit); }

void InputMeter::Arrange() {
    // As a grid of the LEDs over their marks, each column as wide as the
    // wider of the two, left aligned.
    const QFontMetrics metrics(m_meter->font());
    const int markTop = TOP_MARGIN + LED_SIDE + MARK_SPACING;
    int x = 0;
    for (std::size_t i = 0; i < m_ledRects.size(); ++i) {
        const QString mark = QString::fromUtf8(MARKS[i]);
        const int markWidth = metrics.horizontalAdvance(mark);
        const int column = std::max(LED_SIDE, markWidth);
        m_ledRects[i] = QRect(x + (column - LED_SIDE) / 2, TOP_MARGIN, LED_SIDE, LED_SIDE);
        m_markRects[i] = QRect(x, markTop, column, metrics.height());
        x += column + LED_SPACING;
    }
    m_meter->setMinimumSize(x - LED_SPACING, markTop + metrics.height());
}

void InputMeter::RequestFrame() {
    if (m_frameAsked) return;
    m_frameAsked = true;
    LedFrameClock::Instance().Request(this);
}

void InputMeter::OnFrame() {
    m_frameAsked = false;
    if (m_announcementWaits) {
        m_announcementWaits = false;
        Announce();
    }
    // Back to what it shows, or out of view: Qt paints it when it comes in.
    // Whether it is in view is asked only of a meter painted since it was
    // last found out of view: most of a wall of panels is scrolled away, and
    // the walk up to the window is most of what a frame costs.
    const unsigned changed = LitMask(m_lit) ^ m_painted;
    if (!changed || !m_maybeInView) return;
    if (!LedPainter::InView(m_meter)) {
        m_maybeInView = false;
        return;
    }
    QRect area;
    for (std::size_t i = 0; i < m_ledRects.size(); ++i) {
        if (changed & (1u << i)) area |= m_ledRects[i];
    }
    m_meter->update(area);
}

void InputMeter::Announce() {
    if (m_lit == m_announced) return;
    const Clock::time_point now = Clock::now();
    if (now - m_lastAnnouncement < ANNOUNCEMENT_SPACING) {
        m_announcementWaits = true;
        RequestFrame();
        return;
    }
    m_announced = m_lit;
    m_lastAnnouncement = now;
    AccessibleParts::ValueChanged(m_meter, m_lit);
}

bool InputMeter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_meter) return false;
    switch (event->type()) {
        case QEvent::Paint:
            Paint(static_cast<QPaintEvent*>(event)->region());
            return true;
        case QEvent::FontChange:
        case QEvent::StyleChange:
            Arrange();
            m_meter->update();
            return false;
        default:
            return false;
    }
}

void InputMeter::Paint(const QRegion& region) {
    m_maybeInView = true;
    QPainter p(m_meter);
    // Opaque: the surface behind the LEDs is the meter's own.
    p.fillRect(region.boundingRect(), m_surface);
    // A widget rendered into a larger image (a screenshot at twice the size)
    // is scaled by the painter, not by its device.
    const qreal ratio = std::max(m_meter->devicePixelRatioF(), std::abs(p.deviceTransform().m11()));
    for (std::size_t i = 0; i < m_ledRects.size(); ++i) {
        const QRect& led = m_ledRects[i];
        if (!region.intersects(led)) continue;
        p.drawPixmap(led.topLeft(),
                     LedPainter::Look(Fill(int(i)).color(), m_surface, led.size(), ratio));
        const unsigned bit = 1u << i;
        m_painted = (m_painted & ~bit) | (LitMask(m_lit) & bit);
    }
    bool penSet = false;
    for (std::size_t i = 0; i < m_markRects.size(); ++i) {
        const QRect& mark = m_markRects[i];
        if (!region.intersects(mark)) continue;
        if (!penSet) {
            p.setPen(m_meter->palette().color(QPalette::WindowText));
            p.setFont(m_meter->font());
            penSet = true;
        }
        p.drawText(mark, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   QString::fromUtf8(MARKS[i]));
    }
}

}  // namespace KelmControl::View
