#include "MainPage/SplitView.h"

#include <QWidget>

namespace KelmControl {

SplitView::SplitView(QWidget* pane, QObject* parent) : QObject(parent), m_pane(pane) {
    ApplyWidth();
}

void SplitView::SetIsPaneOpen(bool open) {
    if (open == m_isPaneOpen) return;
    m_isPaneOpen = open;
    if (!open) PaneClosing.Raise(this, {});
    ApplyWidth();
}

void SplitView::ApplyWidth() {
    m_pane->setFixedWidth(m_isPaneOpen ? OPEN_PANE_WIDTH : COMPACT_PANE_WIDTH);
}

}  // namespace KelmControl
