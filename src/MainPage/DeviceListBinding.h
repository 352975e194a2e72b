#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "MainPage/DeviceListModel.h"
#include "ViewModels/IMainViewModel.h"

class QListView;

namespace KelmControl {

class DeviceRowDelegate;

// Keeps a list view's rows in step with an observable device list. Up and
// down move between rows (the list's own keys); Space ticks the current row,
// as a click on a row does.
class DeviceListBinding : public QObject {
    Q_OBJECT
public:
    // Called after the toggled item's Selected holds its new state.
    using ClickHandler = std::function<void(const ViewModels::DeviceItemPtr& item)>;

    DeviceListBinding(QListView* list, ClickHandler onClick, QObject* parent);
    ~DeviceListBinding() override;

    // Null unbinds.
    void SetItemsSource(ViewModels::DeviceItemList* items);
    ViewModels::DeviceItemList* ItemsSource() const { return m_model->ItemsSource(); }
    void SetItemTemplate(const DeviceItemTemplate& itemTemplate);

    DeviceListModel* Model() const { return m_model; }
    const DeviceRowDelegate* Delegate() const { return m_delegate; }
    ViewModels::DeviceItemPtr ItemAt(int row) const { return m_model->ItemAt(row); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void KeepACurrentRow();

    QListView* m_list;
    // Set to null when the list goes first (the page's children go in any order).
    QPointer<QObject> m_listAlive;
    DeviceListModel* m_model;
    DeviceRowDelegate* m_delegate;
};

}  // namespace KelmControl
