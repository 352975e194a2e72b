#include "DeviceListBinding.h"

#include <QKeyEvent>
#include <QListWidget>

#include "Platform/DisplayText.h"

namespace KelmControl {

using ViewModels::DeviceItemPtr;

namespace {

// A tooltip that Qt always reads as rich text, so the escaped name shows as
// written: an escaped "Tom & Jerry" alone would be taken as plain text and
// show its entity.
QString PlainToolTip(const QString& name) {
    return QStringLiteral("<qt><span style=\"white-space:pre\">") +
           Platform::VisibleTextEscaped(name) + QStringLiteral("</span></qt>");
}

}  // namespace

DeviceRow::DeviceRow(DeviceItemPtr item, const DeviceItemTemplate& itemTemplate)
    : m_item(std::move(item)) {
    // The list keeps the focus, so the keys that move between rows keep working.
    setFocusPolicy(Qt::NoFocus);
    setObjectName(m_item->Id());
    // The name comes from the network: a button's text is plain, a tooltip
    // would be read as rich text.
    const QString name = m_item->Name().isNull() ? QString() : m_item->Name();
    if (itemTemplate.ShowName) {
        setText(Platform::VisibleText(name));
    } else {
        setToolTip(PlainToolTip(name));
    }
    ShowSelected();
    connect(this, &QCheckBox::stateChanged, this, [this](int state) {
        if (!m_item) return;
        switch (static_cast<Qt::CheckState>(state)) {
            case Qt::Checked:
                m_item->SetSelected(true);
                break;
            case Qt::Unchecked:
                m_item->SetSelected(false);
                break;
            case Qt::PartiallyChecked:
                m_item->SetSelected(std::nullopt);
                break;
        }
    });
    m_subscription = m_item->PropertyChanged().Subscribe(
        [this](void*, const Platform::PropertyChangedArgs& args) {
            if (!args || args->PropertyName.isEmpty() ||
                args->PropertyName == QLatin1String("Selected")) {
                ShowSelected();
            }
        });
}

DeviceRow::~DeviceRow() { Unbind(); }

void DeviceRow::Unbind() {
    if (!m_item) return;
    m_item->PropertyChanged().Unsubscribe(m_subscription);
    m_item.reset();
}

// The operator toggles between ticked and unticked; "no value" only comes from the item.
void DeviceRow::nextCheckState() {
    setTristate(false);
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void DeviceRow::ShowSelected() {
    const auto& selected = m_item->Selected();
    setCheckState(!selected ? Qt::PartiallyChecked : (*selected ? Qt::Checked : Qt::Unchecked));
}

DeviceListBinding::DeviceListBinding(QListWidget* list, ClickHandler onClick, QObject* parent)
    : QObject(parent), m_list(list), m_onClick(std::move(onClick)) {
    m_list->installEventFilter(this);
}

DeviceListBinding::~DeviceListBinding() {
    if (m_items) m_items->CollectionChanged.Unsubscribe(m_subscription);
}

void DeviceListBinding::SetItemsSource(ViewModels::DeviceItemList* items) {
    if (items == m_items) return;
    if (m_items) m_items->CollectionChanged.Unsubscribe(m_subscription);
    m_items = items;
    if (m_items) {
        m_subscription = m_items->CollectionChanged.Subscribe(
            [this](void*, const ViewModels::DeviceItemList::ChangedArgs& e) {
                OnCollectionChanged(e);
            });
    }
    Rebuild();
}

void DeviceListBinding::SetItemTemplate(const DeviceItemTemplate& itemTemplate) {
    m_template = itemTemplate;
    Rebuild();
}

DeviceRow* DeviceListBinding::RowAt(int index) const {
    QListWidgetItem* entry = m_list->item(index);
    return entry ? qobject_cast<DeviceRow*>(m_list->itemWidget(entry)) : nullptr;
}

bool DeviceListBinding::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            if (DeviceRow* row = RowAt(m_list->currentRow())) row->click();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DeviceListBinding::OnCollectionChanged(const ViewModels::DeviceItemList::ChangedArgs& e) {
    using Platform::CollectionChangedAction;
    switch (e.Action) {
        case CollectionChangedAction::Add:
            for (std::size_t i = 0; i < e.NewItems.size(); ++i) {
                InsertRow(e.NewStartingIndex + static_cast<int>(i), e.NewItems[i]);
            }
            break;
        case CollectionChangedAction::Remove:
            for (std::size_t i = 0; i < e.OldItems.size(); ++i) RemoveRow(e.OldStartingIndex);
            break;
        case CollectionChangedAction::Replace:
        case CollectionChangedAction::Move:
        case CollectionChangedAction::Reset:
            Rebuild();
            break;
    }
}

void DeviceListBinding::InsertRow(int index, const DeviceItemPtr& item) {
    index = std::clamp(index, 0, m_list->count());
    auto* row = new DeviceRow(item, m_template);
    connect(row, &QCheckBox::clicked, this, [this, row] { m_onClick(row); });
    auto* entry = new QListWidgetItem;
    entry->setSizeHint(row->sizeHint() + QSize(0, 8));
    if (!m_template.ShowName) entry->setToolTip(row->toolTip());
    m_list->insertItem(index, entry);
    m_list->setItemWidget(entry, row);
    if (m_list->currentRow() < 0) m_list->setCurrentRow(0);
}

void DeviceListBinding::RemoveRow(int index) {
    if (index < 0 || index >= m_list->count()) return;
    // The row may be the sender of the click being handled; the list deletes it later.
    if (DeviceRow* row = RowAt(index)) row->Unbind();
    delete m_list->takeItem(index);
}

void DeviceListBinding::Rebuild() {
    ClearRows();
    if (!m_items) return;
    for (int i = 0; i < m_items->Count(); ++i) InsertRow(i, m_items->At(i));
}

void DeviceListBinding::ClearRows() {
    while (m_list->count() > 0) RemoveRow(m_list->count() - 1);
}

}  // namespace KelmControl
