#pragma once

#include <QColor>
#include <QWidget>

namespace KelmControl::View {

// Dims a part of the panel that stands on a plain surface the way drawing it
// at `opacity` would: a veil of the surface colour over the part's children.
// Unlike an opacity effect it renders nothing offscreen and holds no pixmap.
// It takes no input; the panel disables the part itself.
class DimVeil final : public QWidget {
public:
    DimVeil(QWidget* part, const QColor& surface, double opacity);

    void SetDimmed(bool dimmed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_veil;
};

}  // namespace KelmControl::View
