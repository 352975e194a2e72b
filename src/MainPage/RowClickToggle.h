#pragma once

#include <QAbstractItemModel>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QStyleOptionViewItem>
#include <optional>

namespace KelmControl {

// A checkable row taken as a check box with its label: a left click anywhere
// on the row toggles it, a double click toggles once. For the item
// delegates' editorEvent: a result for the mouse events, none for the rest.
class RowClickToggle {
public:
    std::optional<bool> Event(QEvent* event, QAbstractItemModel* model,
                              const QStyleOptionViewItem& option, const QModelIndex& index) {
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                m_pressed = mouse->button() == Qt::LeftButton ? QPersistentModelIndex(index)
                                                              : QPersistentModelIndex();
                // The view still makes the row current.
                return false;
            }
            case QEvent::MouseButtonRelease: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                const bool click = mouse->button() == Qt::LeftButton && m_pressed == index &&
                                   option.rect.contains(mouse->position().toPoint());
                m_pressed = QPersistentModelIndex();
                if (!click) return false;
                const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked,
                                      Qt::CheckStateRole);
            }
            case QEvent::MouseButtonDblClick:
                // One toggle, by the first click: the view ends the press
                // here, so its release does not toggle back.
                m_pressed = QPersistentModelIndex();
                return true;
            default:
                return std::nullopt;
        }
    }

private:
    QPersistentModelIndex m_pressed;
};

}  // namespace KelmControl
