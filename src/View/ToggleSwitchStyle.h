#pragma once

#include <QProxyStyle>

namespace KelmControl::View {

// Draws a check box's indicator as a sliding switch, for the markup's toggle
// switches (plain check boxes with their usual checked state and signals).
class ToggleSwitchStyle final : public QProxyStyle {
public:
    ToggleSwitchStyle();

    // One for the whole program: a style per panel would build its base
    // style per panel too. Owned by the application.
    static ToggleSwitchStyle* Shared();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace KelmControl::View
