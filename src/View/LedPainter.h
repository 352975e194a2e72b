#pragma once

#include <QBrush>
#include <QObject>

class QWidget;

namespace KelmControl::View {

// Paints plain widgets of the markup as round LEDs. A LED's fill is the brush
// in its "Fill" property; setting it repaints the LED.
class LedPainter final : public QObject {
public:
    static constexpr const char* FILL_PROPERTY = "Fill";

    explicit LedPainter(QObject* parent = nullptr) : QObject(parent) {}

    void Attach(QWidget* led);
    static void SetFill(QWidget* led, const QBrush& brush);
    static QBrush Fill(const QWidget* led);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace KelmControl::View
