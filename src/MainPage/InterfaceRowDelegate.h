#pragma once

#include "MainPage/RowClickToggle.h"
#include <QStyledItemDelegate>

namespace KelmControl {

// A row of the interfaces list: the check box beside the first line of a
// text that wraps, with room above and below, and the whole row taking the
// click as a check box's label does.
class InterfaceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    RowClickToggle m_click;
};

}  // namespace KelmControl
