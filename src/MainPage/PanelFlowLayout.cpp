#include "MainPage/PanelFlowLayout.h"

#include <QWidget>
#include <algorithm>

namespace KelmControl {

PanelFlowLayout::PanelFlowLayout(QWidget* parent) : QLayout(parent) {}

PanelFlowLayout::~PanelFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void PanelFlowLayout::insertWidget(int index, QWidget* widget) {
    addChildWidget(widget);
    m_items.insert(std::clamp(index, 0, count()), new QWidgetItem(widget));
    invalidate();
}

void PanelFlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

int PanelFlowLayout::count() const { return static_cast<int>(m_items.size()); }

QLayoutItem* PanelFlowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? m_items.at(index) : nullptr;
}

QLayoutItem* PanelFlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations PanelFlowLayout::expandingDirections() const { return {}; }

bool PanelFlowLayout::hasHeightForWidth() const { return true; }

int PanelFlowLayout::heightForWidth(int width) const {
    return Arrange(QRect(0, 0, width, 0), true);
}

// As wide as the widest panel: narrower, the area scrolls sideways instead.
QSize PanelFlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty()) size = size.expandedTo(item->sizeHint());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize PanelFlowLayout::sizeHint() const { return minimumSize(); }

void PanelFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, false);
}

int PanelFlowLayout::Arrange(const QRect& rect, bool testOnly) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(spacing(), 0);
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // A new row when this one is full, but never an empty row.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + gap;
            rowHeight = 0;
        }
        if (!testOnly) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    const QMargins margins = contentsMargins();
    return y + rowHeight - rect.y() + margins.bottom();
}

}  // namespace KelmControl
