#pragma once

#include <QCheckBox>
#include <QObject>
#include <functional>

#include "Platform/Event.h"
#include "ViewModels/IMainViewModel.h"

class QListWidget;

namespace KelmControl {

// How a row of the device list shows its item: the open pane puts the name
// beside the check box, the compact pane only in its tooltip.
struct DeviceItemTemplate {
    bool ShowName = true;
};

// One row: a check box bound two-way to its item's Selected. The check box
// writes Selected as part of the toggle, before clicked is emitted; the item's
// "Selected" (or empty-name) notification sets the check box.
class DeviceRow : public QCheckBox {
    Q_OBJECT
public:
    DeviceRow(ViewModels::DeviceItemPtr item, const DeviceItemTemplate& itemTemplate);
    ~DeviceRow() override;

    // The data context.
    const ViewModels::DeviceItemPtr& Item() const { return m_item; }
    // Stops following the item; the row is about to go.
    void Unbind();

protected:
    void nextCheckState() override;

private:
    void ShowSelected();

    ViewModels::DeviceItemPtr m_item;
    Platform::SubscriptionId m_subscription = 0;
};

// Keeps a list widget's rows in step with an observable device list. Up and
// down move between rows (the list's own keys); Space ticks the current row.
class DeviceListBinding : public QObject {
    Q_OBJECT
public:
    using ClickHandler = std::function<void(DeviceRow* sender)>;

    DeviceListBinding(QListWidget* list, ClickHandler onClick, QObject* parent);
    ~DeviceListBinding() override;

    // Null unbinds.
    void SetItemsSource(ViewModels::DeviceItemList* items);
    ViewModels::DeviceItemList* ItemsSource() const { return m_items; }
    // Rebuilds the rows with the template.
    void SetItemTemplate(const DeviceItemTemplate& itemTemplate);

    DeviceRow* RowAt(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnCollectionChanged(const ViewModels::DeviceItemList::ChangedArgs& e);
    void InsertRow(int index, const ViewModels::DeviceItemPtr& item);
    void RemoveRow(int index);
    void Rebuild();
    void ClearRows();

    QListWidget* m_list;
    ClickHandler m_onClick;
    DeviceItemTemplate m_template;
    ViewModels::DeviceItemList* m_items = nullptr;
    Platform::SubscriptionId m_subscription = 0;
};

}  // namespace KelmControl
