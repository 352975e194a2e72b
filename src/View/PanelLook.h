#pragma once

#include <QColor>
#include <QObject>

class QWidget;

namespace KelmControl::View {

// The panel's look without style sheets, so that polishing a panel builds no
// style data per widget: the colours and fonts of its labels set once as
// palettes and fonts, and its card, the sub-panels' box, the header's rule and
// the header's round tool buttons painted here.
class PanelLook final : public QObject {
public:
    PanelLook(QWidget* content, const QColor& panelSurface, const QColor& subPanelSurface);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PaintCard(QWidget* card, const QColor& fill, const QColor& border, double radius);
    void PaintToolButton(QWidget* button);

    QWidget* m_content;
    QWidget* m_header;
    QWidget* m_subPanels;
    QColor m_panelSurface;
    QColor m_subPanelSurface;
};

}  // namespace KelmControl::View
