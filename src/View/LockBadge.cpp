#include "View/LockBadge.h"

#include <QPainter>
#include <QPainterPath>

namespace KelmControl::View {

LockBadge::LockBadge(QWidget* parent, int side) : QWidget(parent), m_side(side) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(side, side);
}

void LockBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor ink = palette().color(QPalette::WindowText);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(r);
    // The shackle, then the body over its feet.
    const double w = r.width();
    const QRectF body(r.left() + w * 0.26, r.top() + w * 0.46, w * 0.48, w * 0.34);
    QPen shackle(ink, std::max(1.2, w / 10.0));
    p.setPen(shackle);
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    const QRectF loop(r.left() + w * 0.34, r.top() + w * 0.2, w * 0.32, w * 0.4);
    arc.moveTo(loop.left(), body.top());
    arc.lineTo(loop.left(), loop.center().y());
    arc.arcTo(loop.left(), loop.top(), loop.width(), loop.width(), 180.0, -180.0);
    arc.lineTo(loop.right(), body.top());
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(body, w * 0.05, w * 0.05);
}

}  // namespace KelmControl::View
