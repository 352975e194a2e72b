#pragma once

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QObject>

class QWidget;

namespace KelmControl::View {

// Paints plain widgets of the markup as round LEDs. A LED is opaque: it paints
// the plain surface behind it too, so a change repaints the LED alone and not
// the panel beneath. Each look (fill, surface, size, pixel ratio) is drawn
// once into a pixmap shared by every LED of the program.
class LedPainter final : public QObject {
public:
    explicit LedPainter(QObject* parent = nullptr) : QObject(parent) {}
    ~LedPainter() override;

    // The LED shows `fill` on the plain `surface` colour.
    void Attach(QWidget* led, const QColor& surface, const QBrush& fill);
    // Repaints the LED only when its fill changes.
    static void SetFill(QWidget* led, const QBrush& brush);
    static QBrush Fill(const QWidget* led);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Led {
        QBrush fill;
        QColor surface;
    };
    static LedPainter* Of(const QWidget* led);

    QHash<const QObject*, Led> m_leds;
};

}  // namespace KelmControl::View
