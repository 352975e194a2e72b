#pragma once

#include "MainPage/RowClickToggle.h"
#include <QStyledItemDelegate>

namespace KelmControl {

// Paints a row of the device list and turns the operator's click on it into
// a toggle. The current row shows as an outline while the list has the
// focus, the row under the pointer as a light fill: neither looks like a tick
// or a selection. Rows are one height, so the list never measures them all.
class DeviceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // How often a row was measured; with rows of one height a filled list
    // asks a handful of times, not once per row per insertion.
    int Measurements() const { return m_measurements; }

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    mutable int m_measurements = 0;
    RowClickToggle m_click;
};

}  // namespace KelmControl
