#include "View/LedPainter.h"

#include <QEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QWidget>
#include <algorithm>

namespace KelmControl::View {

void LedPainter::Attach(QWidget* led) {
    led->setAttribute(Qt::WA_TranslucentBackground);
    led->installEventFilter(this);
}

void LedPainter::SetFill(QWidget* led, const QBrush& brush) {
    led->setProperty(FILL_PROPERTY, QVariant::fromValue(brush));
    led->update();
}

QBrush LedPainter::Fill(const QWidget* led) { return led->property(FILL_PROPERTY).value<QBrush>(); }

bool LedPainter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* led = static_cast<QWidget*>(watched);
    const QColor colour = Fill(led).color();
    QPainter p(led);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(led->width(), led->height());
    const QPointF c(led->width() / 2.0, led->height() / 2.0);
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
    return true;
}

}  // namespace KelmControl::View
