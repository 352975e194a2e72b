#include "View/LedPainter.h"

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace KelmControl::View {

namespace {

constexpr const char* PAINTER_PROPERTY = "kelmLedPainter";
// More looks than the panel has: a stale entry cannot make it grow for ever.
constexpr qsizetype MOST_LOOKS = 64;

struct LookKey {
    QRgb fill;
    QRgb surface;
    int width;
    int height;
    int ratioPercent;
    bool operator==(const LookKey&) const = default;
};

size_t qHash(const LookKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.fill, key.surface, key.width, key.height, key.ratioPercent);
}

QHash<LookKey, QPixmap>& Looks() {
    static QHash<LookKey, QPixmap> looks;
    return looks;
}

void DrawLed(QPainter& p, const QColor& colour, const QSizeF& size) {
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(size.width(), size.height());
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    const double r = side * 0.36;
    // A lit LED glows; an unlit one is a dark lens.
    const bool lit = colour.hsvSaturationF() > 0.45 && colour.valueF() > 0.75;
    p.setPen(Qt::NoPen);
    if (lit) {
        QRadialGradient glow(c, side / 2.0);
        QColor halo = colour;
        halo.setAlpha(110);
        glow.setColorAt(0.55, halo);
        halo.setAlpha(0);
        glow.setColorAt(1.0, halo);
        p.setBrush(glow);
        p.drawEllipse(c, side / 2.0, side / 2.0);
    }
    p.setBrush(QColor(0x20, 0x22, 0x26));
    p.drawEllipse(c, r + side * 0.07, r + side * 0.07);
    QRadialGradient lens(c - QPointF(r * 0.35, r * 0.35), r * 1.4);
    lens.setColorAt(0.0, colour.lighter(lit ? 135 : 150));
    lens.setColorAt(0.6, colour);
    lens.setColorAt(1.0, colour.darker(lit ? 115 : 130));
    p.setBrush(lens);
    p.drawEllipse(c, r, r);
    p.setBrush(QColor(255, 255, 255, lit ? 150 : 60));
    p.drawEllipse(c - QPointF(r * 0.32, r * 0.36), r * 0.32, r * 0.22);
}

}  // namespace

const QPixmap& LedPainter::Look(const QColor& fill, const QColor& surface, const QSize& size,
                                qreal ratio) {
    const LookKey key{fill.rgba(), surface.rgba(), size.width(), size.height(),
                      int(std::lround(ratio * 100))};
    auto& looks = Looks();
    const auto found = looks.constFind(key);
    if (found != looks.constEnd()) return *found;
    if (looks.size() >= MOST_LOOKS) looks.clear();
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(surface);
    QPainter p(&pixmap);
    DrawLed(p, fill, QSizeF(size));
    p.end();
    return *looks.insert(key, pixmap);
}

// Whether any of the LED lies inside every parent up to its window. One that
// is scrolled out of view is painted by Qt anyway when it comes into view, so
// marking it dirty would only cost the repaint manager its walk.
bool LedPainter::InView(const QWidget* led) {
    QRect area = led->rect();
    for (const QWidget* w = led; !w->isWindow(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (!parent) return true;
        area = area.translated(w->pos()) & parent->rect();
        if (area.isEmpty()) return false;
    }
    return true;
}

LedPainter::LedPainter(QObject* parent)
    : QObject(parent), m_owner(qobject_cast<QWidget*>(parent)) {
    m_leds.reserve(8);
}

LedPainter::~LedPainter() {
    if (LedFrameClock* clock = LedFrameClock::Existing()) clock->Forget(this);
    for (const Led& led : m_leds) {
        if (!led.widget) continue;
        led.widget->removeEventFilter(this);
        led.widget->setProperty(PAINTER_PROPERTY, QVariant());
    }
}

void LedPainter::Attach(QWidget* led, const QColor& surface, const QBrush& fill) {
    led->setAttribute(Qt::WA_OpaquePaintEvent);
    led->setAttribute(Qt::WA_NoSystemBackground);
    led->setProperty(PAINTER_PROPERTY, QVariant::fromValue(static_cast<QObject*>(this)));
    const QRgb rgb = fill.color().rgba();
    m_leds.push_back({led, fill, surface, rgb, rgb});
    led->installEventFilter(this);
    connect(led, &QObject::destroyed, this, [this](QObject* gone) {
        if (Led* entry = Find(gone)) entry->widget = nullptr;
    });
    led->update();
}

LedPainter* LedPainter::Of(const QWidget* led) {
    return static_cast<LedPainter*>(led->property(PAINTER_PROPERTY).value<QObject*>());
}

LedPainter::Led* LedPainter::Find(const QObject* led) {
    for (Led& entry : m_leds) {
        if (entry.widget == led && led) return &entry;
    }
    return nullptr;
}

int LedPainter::Handle(const QWidget* led) const {
    for (std::size_t i = 0; i < m_leds.size(); ++i) {
        if (m_leds[i].widget == led && led) return static_cast<int>(i);
    }
    return -1;
}

void LedPainter::Show(QWidget* led, const QBrush& brush) { Show(Handle(led), brush); }

void LedPainter::Show(int led, const QBrush& brush) {
    if (led < 0 || led >= static_cast<int>(m_leds.size())) return;
    Led* found = &m_leds[static_cast<std::size_t>(led)];
    const QRgb rgb = brush.color().rgba();
    if (!found->widget || found->fillRgb == rgb) return;
    found->fill = brush;
    found->fillRgb = rgb;
    found->changed = true;
    if (m_waiting) return;
    m_waiting = true;
    LedFrameClock::Instance().Request(this);
}

void LedPainter::OnFrame() {
    m_waiting = false;
    // Most panels of a wall are scrolled out of view: their LEDs wait for Qt's
    // own paint when they come in, and cost no walk each.
    const bool ownerInView = !m_owner || InView(m_owner);
    for (Led& led : m_leds) {
        if (!led.changed || !led.widget) continue;
        led.changed = false;
        // Back to what it shows, or out of view: Qt paints it when it comes in.
        if (ownerInView && led.fillRgb != led.paintedRgb && InView(led.widget))
            led.widget->update();
    }
}

void LedPainter::SetFill(QWidget* led, const QBrush& brush) {
    if (LedPainter* painter = Of(led)) painter->Show(led, brush);
}

QBrush LedPainter::Fill(const QWidget* led) {
    LedPainter* painter = Of(led);
    const Led* found = painter ? painter->Find(led) : nullptr;
    return found ? found->fill : QBrush();
}

bool LedPainter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint) return false;
    Led* found = Find(watched);
    if (!found) return false;
    auto* led = static_cast<QWidget*>(watched);
    QPainter p(led);
    // A widget rendered into a larger image (a screenshot at twice the size)
    // is scaled by the painter, not by its device.
    const qreal ratio = std::max(led->devicePixelRatioF(), std::abs(p.deviceTransform().m11()));
    p.drawPixmap(0, 0, Look(found->fill.color(), found->surface, led->size(), ratio));
    found->paintedRgb = found->fillRgb;
    return true;
}

}  // namespace KelmControl::View
