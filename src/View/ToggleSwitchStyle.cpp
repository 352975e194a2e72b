/*
 * Draws check box indicators as switches and leaves the rest to the Fusion style. pixelMetric
 * reserves the space, and drawPrimitive then paints into the rectangle laid out from it, so the
 * sizes and the drawing have to be changed together. On, disabled and focused are read from the
 * option's state flags; the style stores nothing about any check box.
 */
#include "View/ToggleSwitchStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

namespace KelmControl::View {

namespace {
constexpr int TRACK_WIDTH = 36;
constexpr int TRACK_HEIGHT = 20;
}  // namespace

// The proxy takes ownership of the Fusion style it is given.
ToggleSwitchStyle::ToggleSwitchStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

ToggleSwitchStyle* ToggleSwitchStyle::Shared() {
    // The QPointer turns null when the application deletes the style, so a later call makes a new
    // one and does not return a dangling pointer. The application object has to exist by the first
    // call, as it becomes the owner.
    static QPointer<ToggleSwitchStyle> shared;
    if (!shared) {
        shared = new ToggleSwitchStyle();
        shared->setParent(QCoreApplication::instance());
    }
    return shared;
}

int ToggleSwitchStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                   const QWidget* widget) const {
    if (metric == PM_IndicatorWidth) return TRACK_WIDTH;
    if (metric == PM_IndicatorHeight) return TRACK_HEIGHT;
    if (metric == PM_CheckBoxLabelSpacing) return 8;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void ToggleSwitchStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                      QPainter* painter, const QWidget* widget) const {
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const bool on = option->state & State_On;
    const bool enabled = option->state & State_Enabled;
    // The inset leaves room for the focus ring drawn one pixel further out. An indicator of 36 by
    // 20 gives a track of 34 by 18 with a radius of 9, so its ends are half circles.
    const QRectF track = QRectF(option->rect).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!enabled) painter->setOpacity(0.45);
    painter->setPen(QPen(on ? QColor(0x1f, 0x6f, 0xd1) : QColor(0x8a, 0x91, 0x9a), 1.0));
    painter->setBrush(on ? QColor(0x2b, 0x7f, 0xe6) : QColor(0xc4, 0xc9, 0xd0));
    painter->drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 4.0;
    // The knob keeps two pixels from the track's edge. With the indicator at 0, the track spans 1
    // to 35 and the knob is 14 wide: off puts it at x = 3, on at 35 - 2 - 14 = 19.
    const double x = on ? track.right() - 2.0 - knob : track.left() + 2.0;
    const QRectF thumb(x, track.top() + 2.0, knob, knob);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 50));
    // The shadow is the same disc slightly lower, drawn first so that the white knob covers all
    // but its lower edge.
    painter->drawEllipse(thumb.translated(0, 0.8));
    painter->setBrush(Qt::white);
    painter->drawEllipse(thumb);
    if (option->state & State_HasFocus) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(option->palette.color(QPalette::Highlight), 1.5));
        painter->drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
    // Undoes the opacity, pen and brush, which would otherwise carry over to what is drawn next
    // with this painter.
    painter->restore();
}

}  // namespace KelmControl::View
