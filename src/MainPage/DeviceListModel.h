#pragma once

#include <QAbstractListModel>
#include <functional>
#include <vector>

#include "Platform/Event.h"
#include "ViewModels/IMainViewModel.h"

namespace KelmControl {

// How a row of the device list shows its item: the open pane puts the name
// beside the check box, the compact pane only in its tooltip.
struct DeviceItemTemplate {
    bool ShowName = true;
};

// The device list as rows for a list view, one per DeviceItem, in the list's
// order. A row owns no widget, so adding one costs the same however many
// there are. The check state is bound two-way to the item's Selected: a
// toggle writes Selected, then tells the toggle handler; the item's
// "Selected" (or empty-name) notification sets the check state.
class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole,
        NotAnsweringRole,
        AddedByHandRole,
    };
    using ToggleHandler = std::function<void(const ViewModels::DeviceItemPtr& item)>;

    DeviceListModel(ToggleHandler onToggle, QObject* parent);
    ~DeviceListModel() override;

    // Null unbinds.
    void SetItemsSource(ViewModels::DeviceItemList* items);
    ViewModels::DeviceItemList* ItemsSource() const { return m_items; }
    void SetItemTemplate(const DeviceItemTemplate& itemTemplate);

    ViewModels::DeviceItemPtr ItemAt(int row) const;
    // The operator's toggle of a row: ticked becomes unticked, anything else ticked.
    void Toggle(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The row's item started or stopped answering.
    void LivenessChanged(int row);

private:
    // What a row took from its item when it was bound: the name is not
    // refreshed while the row stays bound.
    struct Row {
        ViewModels::DeviceItemPtr item;
        QString name;
        Platform::SubscriptionId subscription = 0;
        // As last told, so that only a change is announced.
        bool notAnswering = false;
    };

    Row Bind(const ViewModels::DeviceItemPtr& item);
    void OnCollectionChanged(const ViewModels::DeviceItemList::ChangedArgs& e);
    void InsertRow(int index, const ViewModels::DeviceItemPtr& item);
    void RemoveRow(int index);
    void Rebuild();
    void Unbind(Row& row);
    void OnItemChanged(const ViewModels::DeviceItem* item, const QString& property);

    ToggleHandler m_onToggle;
    DeviceItemTemplate m_template;
    ViewModels::DeviceItemList* m_items = nullptr;
    Platform::SubscriptionId m_subscription = 0;
    std::vector<Row> m_rows;
};

}  // namespace KelmControl
