#include "MainPage/DeviceListBinding.h"

#include <QKeyEvent>
#include <QListView>

#include "MainPage/DeviceRowDelegate.h"
#include "View/AccessibleParts.h"

namespace KelmControl {

DeviceListBinding::DeviceListBinding(QListView* list, ClickHandler onClick, QObject* parent)
    : QObject(parent),
      m_list(list),
      m_listAlive(list),
      m_model(new DeviceListModel(std::move(onClick), this)),
      m_delegate(new DeviceRowDelegate(this)) {
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // One height for all rows: adding a row never measures the others.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->installEventFilter(this);
    // Each entry reads as a check box, ticked or not.
    View::AccessibleParts::SetCheckList(m_list);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DeviceListBinding::KeepACurrentRow);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DeviceListBinding::KeepACurrentRow);
    // The entry's description says whether it answers; a reader is told when that changes.
    connect(m_model, &DeviceListModel::LivenessChanged, this, [this](int row) {
        View::AccessibleParts::Announce(m_list, QAccessible::DescriptionChanged, row);
    });
}

DeviceListBinding::~DeviceListBinding() {
    // The view may outlive the binding; it must not read a model that is gone.
    // A binding owned by the view goes while the view is being destroyed,
    // when it is no longer a view to call.
    if (m_listAlive && parent() != m_list) m_list->setModel(nullptr);
}

void DeviceListBinding::SetItemsSource(ViewModels::DeviceItemList* items) {
    m_model->SetItemsSource(items);
}

void DeviceListBinding::SetItemTemplate(const DeviceItemTemplate& itemTemplate) {
    m_model->SetItemTemplate(itemTemplate);
    m_list->doItemsLayout();
}

bool DeviceListBinding::eventFilter(QObject* watched, QEvent* event) {
    // The type first: the list may be half destroyed when its last events come.
    if (event->type() == QEvent::KeyPress && watched == m_list) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            const QModelIndex current = m_list->currentIndex();
            if (current.isValid()) m_model->Toggle(current.row());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DeviceListBinding::KeepACurrentRow() {
    if (!m_list->currentIndex().isValid() && m_model->rowCount() > 0)
        m_list->setCurrentIndex(m_model->index(0));
}

}  // namespace KelmControl
