#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "Model/IDeviceManager.h"
#include "Model/INetworkMonitor.h"
#include "Platform/Dispatcher.h"
#include "Platform/Event.h"
#include "ViewModels/IMainViewModel.h"

namespace KelmControl::MainViewModelImpl {

// Makes the view model of one unit, or absent when the unit cannot be opened.
using PanelFactory = std::function<QCoro::Task<std::shared_ptr<ViewModels::IKelmPanelViewModel>>(
    QString name, QString id)>;

// The model of the main page. Build it, use it and destroy it on the UI
// thread; the monitor and the manager may raise their events on any thread.
class MainViewModel final : public ViewModels::IMainViewModel {
public:
    MainViewModel(Model::INetworkMonitor& model, Model::IDeviceManager& manager,
                  PanelFactory factory,
                  std::shared_ptr<Platform::IDispatcher> dispatcher =
                      Platform::Dispatcher::ForCurrentThread());
    ~MainViewModel() override;

    MainViewModel(const MainViewModel&) = delete;
    MainViewModel& operator=(const MainViewModel&) = delete;

    ViewModels::DeviceItemList& ItemList() override { return m_devices; }
    ViewModels::PanelViewModelList& PanelList() override { return m_panelList; }
    void OnDeviceSelection(ViewModels::DeviceItemPtr item) override;
    QCoro::Task<> OnMulticastSettingsChanged() override;
    void Activate() override;
    void Deactivate() override;
    void RemovePanel(ViewModels::PanelViewModelPtr panel) override;
    Platform::Event<QString>& OnError() override { return m_onError; }
    Platform::Event<Model::NetworkCondition>& OnCondition() override { return m_onCondition; }

    // For the end of the application: closes every panel, stops discovery
    // and the manager (or waits for a deactivation under way to finish) and
    // completes once the manager has stopped. Nothing runs afterwards.
    QCoro::Task<> Shutdown();
    // Kept in the settings; listed again by every activation.
    ViewModels::EAddUnitResult AddUnitByAddress(const QString& address,
                                                const QString& name) override;
    void RemoveUnitAddedByHand(const ViewModels::DeviceItemPtr& item) override;

private:
    // Work items and coroutine continuations check it before touching the
    // view model, which may be gone by the time they run.
    struct Lifetime {};

    struct MonitorSubscriptions {
        Platform::SubscriptionId added = 0;
        Platform::SubscriptionId updated = 0;
        Platform::SubscriptionId removed = 0;
    };

    QCoro::Task<> ActivateAsync();
    QCoro::Task<> DeactivateAsync();
    QCoro::Task<> CreatePanel(QString name, QString id);
    // The manager's errors and conditions are relayed from the start of
    // activation to the end of deactivation, so failures of both reach the
    // status bar.
    void Subscribe();
    void Unsubscribe();
    void SubscribeMonitor();
    void UnsubscribeMonitor();
    // A handler for an event raised on any thread that queues `work` on the UI thread.
    template <typename Arg>
    typename Platform::Event<Arg>::Handler PostToUi(
        std::function<void(MainViewModel&, const Arg&)> work);
    void OnDeviceAdded(const Model::DeviceInfoPtr& info);
    void OnDeviceRemoved(const QString& id);
    // The entry of an open panel shows when its unit does not answer.
    void FollowPanel(const ViewModels::PanelViewModelPtr& panel);
    void UnfollowPanel(const ViewModels::PanelViewModelPtr& panel);
    // Added by hand, and not answering: the open panel's liveness, or else
    // what the monitor found of a unit added by address.
    void ShowEntryState(const QString& id);
    void ListUnitsAddedByHand();
    ViewModels::DeviceItemPtr FindDevice(const QString& id) const;
    ViewModels::PanelViewModelPtr FindPanel(const QString& id) const;
    void RaiseError(const QString& message);

    Model::INetworkMonitor& m_networkMonitor;
    Model::IDeviceManager& m_deviceManager;
    PanelFactory m_factory;
    std::shared_ptr<Platform::IDispatcher> m_dispatcher;
    ViewModels::DeviceItemList m_devices;
    ViewModels::PanelViewModelList m_panelList;
    // The same entries and panels by unit id: a liveness change of a panel
    // looks up its entry without walking either list.
    QHash<QString, ViewModels::DeviceItemPtr> m_devicesById;
    QHash<QString, ViewModels::PanelViewModelPtr> m_panelsById;
    Platform::Event<QString> m_onError;
    Platform::Event<Model::NetworkCondition> m_onCondition;
    // The transport's problem while its socket is not bound; empty once it is.
    QString m_socketProblem;
    std::optional<MonitorSubscriptions> m_monitorSubscriptions;
    std::optional<Platform::SubscriptionId> m_managerErrorSubscription;
    std::optional<Platform::SubscriptionId> m_managerConditionSubscription;
    bool m_active = false;
    // The latest deactivation, so that the shutdown can wait for it.
    std::optional<QCoro::Task<>> m_deactivation;
    // Creations under way, by unit id: whether the operator still wants the
    // panel (the entry's latest tick) when the creation ends.
    QHash<QString, bool> m_pendingCreations;
    // The open panels' property-change subscriptions, by panel.
    QHash<const ViewModels::IKelmPanelViewModel*, Platform::SubscriptionId> m_panelSubscriptions;
    std::shared_ptr<Lifetime> m_lifetime = std::make_shared<Lifetime>();
};

}  // namespace KelmControl::MainViewModelImpl
