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
    int height = 0;
    Flow(rect, SpacingFor(rect), testOnly, &height);
    return height;
}

PanelFlowLayout::Spacing PanelFlowLayout::SpacingFor(const QRect& rect) const {
    const QMargins set = contentsMargins();
    const Spacing normal{set, std::max(spacing(), 0)};
    const Spacing half{QMargins(set.left() / 2, set.top(), set.right() / 2, set.bottom()),
                       normal.gap / 2};
    int height = 0;
    return Flow(rect, half, true, &height) < Flow(rect, normal, true, &height) ? half : normal;
}

int PanelFlowLayout::Flow(const QRect& rect, const Spacing& spacing, bool testOnly,
                          int* height) const {
    const QRect area = rect.marginsRemoved(spacing.margins);
    const int gap = spacing.gap;
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    int rows = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        if (rows == 0) rows = 1;
        // A new row when this one is full, but never an empty row.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + gap;
            rowHeight = 0;
            ++rows;
        }
        if (!testOnly) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    *height = y + rowHeight - rect.y() + spacing.margins.bottom();
    return rows;
}

}  // namespace KelmControl
