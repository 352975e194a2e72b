#pragma once

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QObject>
#include <vector>

class QWidget;

namespace KelmControl::View {

// Paints plain widgets of the markup as round LEDs. A LED is opaque: it paints
// the plain surface behind it too, so a change repaints the LED alone and not
// the panel beneath. Each look (fill, surface, size, pixel ratio) is drawn
// once into a pixmap shared by every LED of the program. A new fill is the
// LED's state at once (Fill, what assistive technology reads); it is painted
// at the next frame of the LedFrameClock.
class LedPainter final : public QObject {
public:
    explicit LedPainter(QObject* parent = nullptr) : QObject(parent) {}
    ~LedPainter() override;

    // The LED shows `fill` on the plain `surface` colour.
    void Attach(QWidget* led, const QColor& surface, const QBrush& fill);
    // Repaints the LED at the next frame when its fill has changed by then
    // (and it is in view).
    void Show(QWidget* led, const QBrush& brush);
    // The same for an LED attached to any painter.
    static void SetFill(QWidget* led, const QBrush& brush);
    static QBrush Fill(const QWidget* led);

    // For the frame clock: repaints the LEDs whose fill differs from the one
    // last painted.
    void RepaintChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Led {
        QBrush fill;
        QColor surface;
        QBrush painted;  // the fill its last paint showed
        bool changed = false;
    };
    static LedPainter* Of(const QWidget* led);

    QHash<const QObject*, Led> m_leds;
    // The LEDs whose fill changed since the last frame; this painter is
    // waiting for a frame exactly while it holds any.
    std::vector<QWidget*> m_changed;
};

}  // namespace KelmControl::View
