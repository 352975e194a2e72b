#include "MainViewModelImpl/MainViewModel.h"

#include <exception>

#include "Common/Defs.h"
#include "Common/ManualUnits.h"
#include "Common/Settings.h"
#include "Platform/CompositeFormat.h"
#include "Platform/DisplayText.h"
#include "Platform/ResourceLoader.h"

namespace KelmControl::MainViewModelImpl {

namespace {

// The condition key of the transport's socket.
const QString SOCKET_CONDITION = QStringLiteral("socket");

// A message of the string table with its placeholders filled in one pass.
QString Message(const char* key, const QStringList& args) {
    return Platform::FormatComposite(Platform::ResourceLoader::GetString(QString::fromLatin1(key)),
                                     args);
}

// The text of the exception being handled; call only inside a catch block.
QString CurrentExceptionText() {
    // The bare throw raises the current exception again so that its type can be examined; with no
    // exception in flight it would end the process.
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return Platform::ResourceLoader::GetString(QStringLiteral("UnknownErrorText"));
    }
}

}  // namespace

MainViewModel::MainViewModel(Model::INetworkMonitor& model, Model::IDeviceManager& manager,
                             PanelFactory factory,
                             std::shared_ptr<Platform::IDispatcher> dispatcher)
    : m_networkMonitor(model),
      m_deviceManager(manager),
      m_factory(std::move(factory)),
      m_dispatcher(std::move(dispatcher)) {}

// Panels are shared and may outlive the view model, while their handlers capture this, so each one
// still open is unfollowed. Neither the monitor nor the manager is stopped here; that takes
// Deactivate or Shutdown.
MainViewModel::~MainViewModel() {
    Unsubscribe();
    for (const auto& panel : m_panelList) UnfollowPanel(panel);
}

void MainViewModel::Activate() { ActivateAsync(); }

// The task is kept, unlike the one of Activate, because Shutdown has to await it.
void MainViewModel::Deactivate() { m_deactivation.emplace(DeactivateAsync()); }

QCoro::Task<> MainViewModel::Shutdown() {
    // Taken before anything can suspend: the view model may be destroyed while the last
    // deactivation is awaited.
    const std::weak_ptr<Lifetime> lifetime = m_lifetime;
    while (m_panelList.Count() > 0) RemovePanel(m_panelList[0]);
    // When the view model is already inactive no second stop is started; a deactivation begun
    // earlier is awaited below instead.
    if (m_active) Deactivate();
    if (m_deactivation) {
        // Deactivation reports its own failures; the last one is still awaited once.
        QCoro::Task<> pending = std::move(*m_deactivation);
        // The task now lives in the coroutine's own frame, so awaiting it does not depend on the
        // member, and a second Shutdown finds nothing left to await.
        m_deactivation.reset();
        co_await pending;
    }
    if (lifetime.expired()) co_return;
    // DeactivateAsync skips this step if an activation came in while it was stopping. Repeating it
    // is harmless, because released subscriptions are skipped.
    Unsubscribe();
}

// Nobody waits for activation or deactivation, so their failures end here, as messages.
QCoro::Task<> MainViewModel::ActivateAsync() {
    const std::weak_ptr<Lifetime> lifetime = m_lifetime;
    m_active = true;
    // Comes before Start so that errors and conditions raised while the manager is starting are
    // relayed too.
    Subscribe();
    try {
        co_await m_deviceManager.Start();
    } catch (...) {
        // Checked before RaiseError, which uses members. After a failed start m_active stays true,
        // so a later Shutdown still stops the manager.
        if (lifetime.expired()) co_return;
        RaiseError(Message("StartConnectionFailedText", {CurrentExceptionText()}));
        co_return;
    }
    // A deactivation while the manager was starting wins.
    if (lifetime.expired() || !m_active) co_return;
    // The monitor is subscribed to before any unit is added or searched for, otherwise the first
    // reports would have no listener.
    SubscribeMonitor();
    ListUnitsAddedByHand();
    try {
        m_networkMonitor.StartDiscovery();
    } catch (...) {
        RaiseError(Message("StartSearchFailedText", {CurrentExceptionText()}));
    }
}

QCoro::Task<> MainViewModel::DeactivateAsync() {
    const std::weak_ptr<Lifetime> lifetime = m_lifetime;
    // Cleared before the first suspension, so that an ActivateAsync still waiting for Start sees
    // it on resuming and does not begin discovery.
    m_active = false;
    try {
        // A failure here is only reported: the monitor's subscriptions and the manager must be
        // released all the same.
        m_networkMonitor.StopDiscovery();
    } catch (...) {
        RaiseError(Message("StopSearchFailedText", {CurrentExceptionText()}));
    }
    UnsubscribeMonitor();
    try {
        co_await m_deviceManager.Stop();
    } catch (...) {
        if (lifetime.expired()) co_return;
        RaiseError(Message("StopConnectionFailedText", {CurrentExceptionText()}));
    }
    // An activation during the stop has set m_active again, and its Subscribe call found the old
    // subscriptions in place and kept them. Releasing them now would leave the active view model
    // without the manager's events.
    if (lifetime.expired() || m_active) co_return;
    Unsubscribe();
}

// Unlike activation, a failure here is not turned into a message: the exception reaches whoever
// awaits the task.
QCoro::Task<> MainViewModel::OnMulticastSettingsChanged() {
    co_await m_deviceManager.OnMulticastSettingsChanged();
}

// Brings the panels in line with the entry's tick. Ticking, unticking and ticking again during one
// creation sets the pending flag to true, false and true, and a single panel opens at the end.
void MainViewModel::OnDeviceSelection(ViewModels::DeviceItemPtr item) {
    if (!item) return;
    const QString id = item->Id();
    const bool ticked = item->Selected() == true;
    // While a creation is under way, ticks and unticks only change what
    // happens when it ends: there is never a second creation for one unit.
    if (const auto pending = m_pendingCreations.find(id); pending != m_pendingCreations.end()) {
        *pending = ticked;
        return;
    }
    const auto panel = FindPanel(id);
    if (!ticked) {
        RemovePanel(panel);
        return;
    }
    if (panel) return;
    // Must precede the call: a QCoro task starts running at once, and if the factory finishes
    // without suspending, CreatePanel takes this flag before it returns here.
    m_pendingCreations.insert(id, true);
    CreatePanel(item->Name(), id);
}

QCoro::Task<> MainViewModel::CreatePanel(QString name, QString id) {
    const std::weak_ptr<Lifetime> lifetime = m_lifetime;
    ViewModels::PanelViewModelPtr panel;
    std::optional<QString> failure;
    try {
        panel = co_await m_factory(name, id);
    } catch (...) {
        failure = CurrentExceptionText();
    }
    if (lifetime.expired()) {
        if (panel) panel->DetachDevice();
        co_return;
    }
    const bool wanted = m_pendingCreations.take(id);
    // The name came from the network: controls and overrides are made visible.
    if (failure) {
        RaiseError(Message("OpenDeviceFailedText",
                           {Platform::VisibleText(name), Platform::VisibleText(*failure)}));
        co_return;
    }
    if (!panel) {
        // Without its socket the transport gives the connection no stream:
        // that, not a missing unit, is what the operator must hear.
        if (!m_socketProblem.isEmpty()) {
            RaiseError(Message("OpenDeviceNoSocketText",
                               {Platform::VisibleText(name), m_socketProblem}));
        } else {
            RaiseError(QStringLiteral("The device ") + Platform::VisibleText(name) +
                       QStringLiteral(" was not found."));
        }
        co_return;
    }
    // Unticked while it was being made: the operator no longer wants it.
    if (!wanted) {
        panel->DetachDevice();
        co_return;
    }
    m_panelList.Add(panel);
    m_panelsById.insert(id, panel);
    FollowPanel(panel);
    if (const auto entry = FindDevice(id)) entry->SetSelected(true);
}

void MainViewModel::RemovePanel(ViewModels::PanelViewModelPtr panel) {
    if (!panel) return;
    if (const auto entry = FindDevice(panel->Id())) entry->SetSelected(false);
    UnfollowPanel(panel);
    panel->DetachDevice();
    m_panelList.Remove(panel);
    if (m_panelsById.value(panel->Id()) == panel) m_panelsById.remove(panel->Id());
    ShowEntryState(panel->Id());
}

void MainViewModel::FollowPanel(const ViewModels::PanelViewModelPtr& panel) {
    if (m_panelSubscriptions.contains(panel.get())) return;
    // Panel view models raise PropertyChanged on the UI thread.
    const ViewModels::IKelmPanelViewModel* raw = panel.get();
    m_panelSubscriptions.insert(raw,
                                panel->PropertyChanged().Subscribe(
                                    [this, raw](void*, const Platform::PropertyChangedArgs& args) {
                                        // The entry shows liveness alone.
                                        if (!args || args->PropertyName.isEmpty() ||
                                            args->PropertyName ==
                                                ViewModels::PanelProperties::ALIVE)
                                            ShowEntryState(raw->Id());
                                    }));
    ShowEntryState(panel->Id());
}

void MainViewModel::UnfollowPanel(const ViewModels::PanelViewModelPtr& panel) {
    const auto it = m_panelSubscriptions.find(panel.get());
    if (it == m_panelSubscriptions.end()) return;
    panel->PropertyChanged().Unsubscribe(*it);
    m_panelSubscriptions.erase(it);
}

// An open panel's liveness takes precedence: if the monitor says a manual unit is not answering
// but its panel's device is alive, the entry shows it as answering. With neither a panel nor a
// manual state, it counts as answering.
void MainViewModel::ShowEntryState(const QString& id) {
    const auto entry = FindDevice(id);
    if (!entry) return;
    const auto manual = m_networkMonitor.GetManualUnitState(id);
    entry->SetAddedByHand(manual.has_value());
    if (const auto panel = FindPanel(id)) {
        entry->SetNotAnswering(!panel->IsDeviceAlive());
    } else {
        entry->SetNotAnswering(manual && manual->notAnswering);
    }
}

// Refuses text that yields no unit address, telling a valid IPv4 address that is no unit's from
// text that is no address at all. A duplicate is recognised by address alone, so a new name for a
// known address changes nothing.
ViewModels::EAddUnitResult MainViewModel::AddUnitByAddress(const QString& address,
                                                           const QString& name) {
    using ViewModels::EAddUnitResult;
    const auto host = Common::ParseUnitAddress(address);
    if (!host) {
        return Platform::ParseIpv4(address.trimmed()) ? EAddUnitResult::NotAUnitAddress
                                                      : EAddUnitResult::NotAnAddress;
    }
    auto units = Common::Settings::ManualUnits();
    for (const auto& unit : units) {
        if (unit.address == *host) return EAddUnitResult::AlreadyAdded;
    }
    const QString kept = Common::NormaliseManualUnitName(name);
    units.push_back({*host, kept});
    Common::Settings::SetManualUnits(units);
    m_networkMonitor.AddManualUnit(*host, Common::Defs::DefaultUnicastPort, kept);
    return EAddUnitResult::Added;
}

void MainViewModel::RemoveUnitAddedByHand(const ViewModels::DeviceItemPtr& item) {
    if (!item) return;
    // Its panel goes with the entry: a live panel left behind would still
    // send and have no entry to untick.
    if (const auto panel = FindPanel(item->Id())) RemovePanel(panel);
    auto units = Common::Settings::ManualUnits();
    std::erase_if(units, [&item](const Common::ManualUnit& unit) {
        return Model::DeviceDiscoveryInformation::MakeId(
                   unit.address, Common::Defs::DefaultUnicastPort) == item->Id();
    });
    Common::Settings::SetManualUnits(units);
    m_networkMonitor.RemoveManualUnit(item->Id());
}

// The monitor keeps units added by address only while this process runs.
void MainViewModel::ListUnitsAddedByHand() {
    for (const auto& unit : Common::Settings::ManualUnits())
        m_networkMonitor.AddManualUnit(unit.address, Common::Defs::DefaultUnicastPort, unit.name);
}

void MainViewModel::Subscribe() {
    if (m_managerErrorSubscription) return;
    // The manager's errors are the transport's, which it retries: they last
    // only until the socket is bound, as the socket condition does.
    m_managerErrorSubscription = m_deviceManager.OnError().Subscribe(
        PostToUi<QString>([](MainViewModel& self, const QString& message) {
            self.m_socketProblem = message;
            self.m_onCondition.Raise(&self, Model::NetworkCondition{SOCKET_CONDITION, message});
        }));
    m_managerConditionSubscription =
        m_deviceManager.OnCondition().Subscribe(PostToUi<Model::NetworkCondition>(
            [](MainViewModel& self, const Model::NetworkCondition& condition) {
                if (condition.Key == SOCKET_CONDITION) self.m_socketProblem = condition.Text;
                self.m_onCondition.Raise(&self, condition);
            }));
}

void MainViewModel::Unsubscribe() {
    UnsubscribeMonitor();
    if (m_managerErrorSubscription) {
        m_deviceManager.OnError().Unsubscribe(*m_managerErrorSubscription);
        m_managerErrorSubscription.reset();
    }
    if (m_managerConditionSubscription) {
        m_deviceManager.OnCondition().Unsubscribe(*m_managerConditionSubscription);
        m_managerConditionSubscription.reset();
    }
}

void MainViewModel::SubscribeMonitor() {
    if (m_monitorSubscriptions) return;
    const auto added = [](MainViewModel& self, const Model::DeviceInfoPtr& info) {
        self.OnDeviceAdded(info);
    };
    MonitorSubscriptions subscriptions;
    // An update is handled exactly like an addition.
    subscriptions.added =
        m_networkMonitor.OnDeviceAdded().Subscribe(PostToUi<Model::DeviceInfoPtr>(added));
    subscriptions.updated =
        m_networkMonitor.OnDeviceUpdated().Subscribe(PostToUi<Model::DeviceInfoPtr>(added));
    subscriptions.removed = m_networkMonitor.OnDeviceRemoved().Subscribe(PostToUi<QString>(
        [](MainViewModel& self, const QString& id) { self.OnDeviceRemoved(id); }));
    // Stored only once all three ids are known, so UnsubscribeMonitor never works with a partly
    // filled set.
    m_monitorSubscriptions = subscriptions;
}

void MainViewModel::UnsubscribeMonitor() {
    if (!m_monitorSubscriptions) return;
    m_networkMonitor.OnDeviceAdded().Unsubscribe(m_monitorSubscriptions->added);
    m_networkMonitor.OnDeviceUpdated().Unsubscribe(m_monitorSubscriptions->updated);
    m_networkMonitor.OnDeviceRemoved().Unsubscribe(m_monitorSubscriptions->removed);
    m_monitorSubscriptions.reset();
}

// The lifetime check covers destruction only: work queued before an Unsubscribe still runs while
// the view model exists.
template <typename Arg>
typename Platform::Event<Arg>::Handler MainViewModel::PostToUi(
    std::function<void(MainViewModel&, const Arg&)> work) {
    // Runs on the raising thread: it touches nothing but copies, and the
    // view model only on the UI thread, if it still exists by then.
    return [dispatcher = m_dispatcher, lifetime = std::weak_ptr<Lifetime>(m_lifetime), self = this,
            work = std::move(work)](void*, const Arg& arg) {
        dispatcher->Post([lifetime, self, work, arg] {
            if (!lifetime.expired()) work(*self, arg);
        });
    };
}

void MainViewModel::OnDeviceAdded(const Model::DeviceInfoPtr& info) {
    if (!info) return;
    const QString& id = info->Id();
    const auto existing = FindDevice(id);
    if (!existing) {
        auto item = std::make_shared<ViewModels::DeviceItem>(id, info->InstanceName());
        m_devicesById.insert(id, item);
        m_devices.Add(std::move(item));
        ShowEntryState(id);
        return;
    }
    if (existing->Name() != info->InstanceName()) {
        existing->SetName(info->InstanceName());
        m_devices.Move(existing);
    }
    // A panel still being made counts as open, so a report cannot untick
    // the entry the operator has just ticked.
    existing->SetSelected(FindPanel(id) != nullptr || m_pendingCreations.value(id, false));
    ShowEntryState(id);
}

void MainViewModel::OnDeviceRemoved(const QString& id) {
    const auto item = FindDevice(id);
    if (!item) return;
    item->SetSelected(false);
    m_devicesById.remove(id);
    m_devices.Remove(item);
}

ViewModels::DeviceItemPtr MainViewModel::FindDevice(const QString& id) const {
    return m_devicesById.value(id);
}

ViewModels::PanelViewModelPtr MainViewModel::FindPanel(const QString& id) const {
    return m_panelsById.value(id);
}

void MainViewModel::RaiseError(const QString& message) { m_onError.Raise(this, message); }

}  // namespace KelmControl::MainViewModelImpl
