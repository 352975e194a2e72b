#include "MainPage/DeviceListModel.h"

#include "Platform/DisplayText.h"
#include "Platform/ResourceLoader.h"

namespace KelmControl {

using ViewModels::DeviceItemPtr;

namespace {

// Qt always reads this tooltip as rich text, so the escaped name shows as
// written: an escaped "Tom & Jerry" alone would be taken as plain text and
// show its entity.
QString RichToolTip(const QStringList& lines) {
    QStringList escaped;
    for (const QString& line : lines) escaped << Platform::VisibleTextEscaped(line);
    return QStringLiteral("<qt><span style=\"white-space:pre\">") +
           escaped.join(QStringLiteral("<br>")) + QStringLiteral("</span></qt>");
}

QString Text(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

// What the row's signs stand for, in words.
QStringList States(const ViewModels::DeviceItem& item) {
    QStringList states;
    if (item.NotAnswering()) states << Text("NotAnsweringEntry");
    if (item.AddedByHand()) states << Text("AddedByHandEntry");
    return states;
}

Qt::CheckState CheckStateOf(const std::optional<bool>& selected) {
    if (!selected) return Qt::PartiallyChecked;
    return *selected ? Qt::Checked : Qt::Unchecked;
}

}  // namespace

DeviceListModel::DeviceListModel(ToggleHandler onToggle, QObject* parent)
    : QAbstractListModel(parent), m_onToggle(std::move(onToggle)) {}

DeviceListModel::~DeviceListModel() {
    if (m_items) m_items->CollectionChanged.Unsubscribe(m_subscription);
    for (Row& row : m_rows) Unbind(row);
}

void DeviceListModel::SetItemsSource(ViewModels::DeviceItemList* items) {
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

void DeviceListModel::SetItemTemplate(const DeviceItemTemplate& itemTemplate) {
    m_template = itemTemplate;
    if (!m_rows.empty()) emit dataChanged(index(0), index(rowCount() - 1));
}

DeviceItemPtr DeviceListModel::ItemAt(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return m_rows[static_cast<std::size_t>(row)].item;
}

void DeviceListModel::Toggle(int row) {
    const DeviceItemPtr item = ItemAt(row);
    if (!item) return;
    setData(index(row), item->Selected() == true ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return m_template.ShowName ? Platform::VisibleText(row.name) : QString();
        case Qt::AccessibleTextRole:
            return Platform::VisibleText(row.name);
        case Qt::ToolTipRole:
            return RichToolTip(QStringList{row.name} + States(*row.item));
        case Qt::AccessibleDescriptionRole:
            return States(*row.item).join(QStringLiteral(", "));
        case Qt::CheckStateRole:
            return CheckStateOf(row.item->Selected());
        case IdRole:
            return row.item->Id();
        case NotAnsweringRole:
            return row.item->NotAnswering();
        case AddedByHandRole:
            return row.item->AddedByHand();
        default:
            return {};
    }
}

bool DeviceListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount()) return false;
    const DeviceItemPtr item = m_rows[static_cast<std::size_t>(index.row())].item;
    switch (static_cast<Qt::CheckState>(value.toInt())) {
        case Qt::Checked:
            item->SetSelected(true);
            break;
        case Qt::Unchecked:
            item->SetSelected(false);
            break;
        case Qt::PartiallyChecked:
            item->SetSelected(std::nullopt);
            break;
    }
    // Selected holds the new state by the time the handler asks for it.
    if (m_onToggle) m_onToggle(item);
    return true;
}

Qt::ItemFlags DeviceListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Rows are ticked, never selected: a selection would look like a second tick.
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

void DeviceListModel::OnCollectionChanged(const ViewModels::DeviceItemList::ChangedArgs& e) {
    using Platform::CollectionChangedAction;
    switch (e.Action) {
        case CollectionChangedAction::Add:
            for (std::size_t i = 0; i < e.NewItems.size(); ++i)
                InsertRow(e.NewStartingIndex + static_cast<int>(i), e.NewItems[i]);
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

DeviceListModel::Row DeviceListModel::Bind(const DeviceItemPtr& item) {
    Row row{item, item->Name().isNull() ? QString() : item->Name(), 0, item->NotAnswering()};
    const ViewModels::DeviceItem* raw = item.get();
    row.subscription = item->PropertyChanged().Subscribe(
        [this, raw](void*, const Platform::PropertyChangedArgs& args) {
            OnItemChanged(raw, args ? args->PropertyName : QString());
        });
    return row;
}

void DeviceListModel::InsertRow(int index, const DeviceItemPtr& item) {
    if (!item) return;
    index = std::clamp(index, 0, rowCount());
    beginInsertRows({}, index, index);
    m_rows.insert(m_rows.begin() + index, Bind(item));
    endInsertRows();
}

void DeviceListModel::RemoveRow(int index) {
    if (index < 0 || index >= rowCount()) return;
    beginRemoveRows({}, index, index);
    Unbind(m_rows[static_cast<std::size_t>(index)]);
    m_rows.erase(m_rows.begin() + index);
    endRemoveRows();
}

void DeviceListModel::Rebuild() {
    beginResetModel();
    for (Row& row : m_rows) Unbind(row);
    m_rows.clear();
    if (m_items) {
        m_rows.reserve(static_cast<std::size_t>(m_items->Count()));
        for (const DeviceItemPtr& item : *m_items) {
            if (item) m_rows.push_back(Bind(item));
        }
    }
    endResetModel();
}

void DeviceListModel::Unbind(Row& row) {
    if (row.item) row.item->PropertyChanged().Unsubscribe(row.subscription);
}

void DeviceListModel::OnItemChanged(const ViewModels::DeviceItem* item, const QString& property) {
    if (!property.isEmpty() && property != QLatin1String("Selected") &&
        property != QLatin1String("NotAnswering") && property != QLatin1String("AddedByHand")) {
        return;
    }
    for (int i = 0; i < rowCount(); ++i) {
        Row& row = m_rows[static_cast<std::size_t>(i)];
        if (row.item.get() == item) {
            emit dataChanged(index(i), index(i));
            if (row.notAnswering != item->NotAnswering()) {
                row.notAnswering = item->NotAnswering();
                emit LivenessChanged(i);
            }
            return;
        }
    }
}

}  // namespace KelmControl
