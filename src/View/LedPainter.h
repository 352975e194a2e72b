#pragma once

#include <QBrush>
#include <QColor>
#include <QObject>
#include <QPixmap>
#include <vector>

#include "View/LedFrameClock.h"

class QWidget;

namespace KelmControl::View {

// Paints plain widgets of the markup as round LEDs. A LED is opaque: it paints
// the plain surface behind it too, so a change repaints the LED alone and not
// the panel beneath. Each look (fill, surface, size, pixel ratio) is drawn
// once into a pixmap shared by every LED of the program. A new fill is the
// LED's state at once (Fill, what assistive technology reads); it is painted
// at the next frame of the LedFrameClock.
class LedPainter final : public QObject, public LedFrameClock::Client {
public:
    // LEDs inside a widget `parent` are painted only while it is in view.
    explicit LedPainter(QObject* parent = nullptr);
    ~LedPainter() override;

    // The LED shows `fill` on the plain `surface` colour.
    void Attach(QWidget* led, const QColor& surface, const QBrush& fill);
    // The LED's number with this painter, for Show; -1 if not attached.
    int Handle(const QWidget* led) const;
    // Repaints the LED at the next frame when its fill has changed by then
    // (and it is in view).
    void Show(QWidget* led, const QBrush& brush);
    void Show(int led, const QBrush& brush);
    // The same for an LED attached to any painter.
    static void SetFill(QWidget* led, const QBrush& brush);
    static QBrush Fill(const QWidget* led);
    // An LED's look: `fill` on the plain `surface`, drawn once per size and
    // pixel ratio and shared by every LED of the program.
    static const QPixmap& Look(const QColor& fill, const QColor& surface, const QSize& size,
                               qreal ratio);
    // Whether any of `widget` lies inside every parent up to its window. One
    // scrolled out of view is painted by Qt anyway when it comes into view.
    static bool InView(const QWidget* widget);

    // For the frame clock: repaints the LEDs whose fill differs from the one
    // last painted.
    void OnFrame() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Led {
        QWidget* widget;
        QBrush fill;
        QColor surface;
        // The colours of the fill and of the last paint: an LED paints its
        // fill's colour alone, and comparing them is all a status costs.
        QRgb fillRgb;
        QRgb paintedRgb;
        bool changed = false;
    };
    static LedPainter* Of(const QWidget* led);
    // A panel has two (its tallies): a walk over them beats any lookup.
    Led* Find(const QObject* led);

    QWidget* const m_owner;
    // By handle; an LED that is gone keeps its place, with no widget.
    std::vector<Led> m_leds;
    // Waiting for a frame: some LED's fill changed since the last one.
    bool m_waiting = false;
};

}  // namespace KelmControl::View
