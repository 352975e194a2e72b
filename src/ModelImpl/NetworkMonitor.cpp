/*
 * Keeps one table of known units, fed by discovery and by units added by address, and raises
 * added, updated and removed events for it. A second table holds the manual units with their own
 * record and answering state; an entry there protects the unit from pruning. When both tables hold
 * the same record object, the listed unit comes from the manual entry and not from discovery.
 * Events are raised after m_lock is released, so a handler can call back into the monitor.
 */
#include "ModelImpl/NetworkMonitor.h"

#include <QList>
#include <utility>

#include "Platform/CompositeFormat.h"
#include "Platform/ResourceLoader.h"

namespace KelmControl::ModelImpl {

using Model::DeviceDiscoveryInformation;
using Model::DeviceInfoPtr;

NetworkMonitor::NetworkMonitor(Model::IDiscovery& discovery,
                               Model::DeviceCompatibilityPredicate devChecker)
    : m_discovery(discovery), m_isCompatibleDevice(std::move(devChecker)) {
    m_foundSubscription = m_discovery.OnDeviceFound().Subscribe(
        [this](void*, const DeviceInfoPtr& e) { OnDeviceFound(e); });
    m_pruneSubscription =
        m_discovery.OnPrune().Subscribe([this](void*, const Platform::EventArgs&) { OnPrune(); });
}

NetworkMonitor::~NetworkMonitor() {
    m_discovery.OnDeviceFound().Unsubscribe(m_foundSubscription);
    m_discovery.OnPrune().Unsubscribe(m_pruneSubscription);
}

void NetworkMonitor::StartDiscovery() { m_discovery.Start(); }
void NetworkMonitor::StopDiscovery() { m_discovery.Stop(); }
void NetworkMonitor::Refresh() { m_discovery.Refresh(); }

void NetworkMonitor::SetIsDeviceAlive(Model::DeviceAlivePredicate predicate) {
    std::lock_guard lock(m_lock);
    m_isDeviceAlive = std::move(predicate);
}

DeviceInfoPtr NetworkMonitor::GetInfoFor(const QString& id) const {
    std::lock_guard lock(m_lock);
    return m_devices.value(id);
}

void NetworkMonitor::OnDeviceFound(const DeviceInfoPtr& e) {
    if (!e || !m_isCompatibleDevice || !m_isCompatibleDevice(*e)) return;
    e->SetTimeToLive(DeviceDiscoveryInformation::MaxTimeToLive);

    bool updated = false;
    {
        std::lock_guard lock(m_lock);
        auto it = m_devices.find(e->Id());
        if (it == m_devices.end()) {
            m_devices.insert(e->Id(), e);
        } else if (!DeviceDiscoveryInformation::Equal(it->get(), e.get())) {
            *it = e;
            updated = true;
        }
    }
    if (updated) {
        m_onDeviceUpdated.Raise(this, e);
    } else {
        m_onDeviceAdded.Raise(this, e);
    }
}

DeviceInfoPtr NetworkMonitor::AddManualUnit(const Platform::HostName& address, const QString& port,
                                            const QString& name) {
    const QString shownName =
        name.isEmpty()
            ? Platform::FormatComposite(
                  Platform::ResourceLoader::GetString(QStringLiteral("UnitAtAddressName")),
                  {address.DisplayName()})
            : name;
    // No DNS-SD attributes: a valid Info from the address is what shows it is a unit.
    auto record = std::make_shared<DeviceDiscoveryInformation>(
        address.DisplayName(), shownName, QStringLiteral("_netaudio-cmc._udp"), address, port,
        std::make_shared<const Model::AttributeMap>());
    DeviceInfoPtr stored;
    bool known = false;
    {
        std::lock_guard lock(m_lock);
        const QString& id = record->Id();
        auto it = m_devices.find(id);
        known = it != m_devices.end();
        auto manual = m_manual.find(id);
        if (manual == m_manual.end()) {
            manual = m_manual.insert(id, {record, {}});
        } else if (known && it->get() == manual->record.get()) {
            // Added again (a new activation): the table keeps the record it has.
            record = manual->record;
        } else {
            // The table has a discovered record or none, so the manual entry takes the new
            // address, port and name but keeps its answering state.
            manual->record = record;
        }
        // A record DNS-SD reported stays: it knows more than the address.
        if (!known) it = m_devices.insert(id, record);
        // May be a discovered record rather than the one built above; the caller gets what the
        // table really holds.
        stored = *it;
    }
    if (known) {
        m_onDeviceUpdated.Raise(this, stored);
    } else {
        m_onDeviceAdded.Raise(this, stored);
    }
    return stored;
}

void NetworkMonitor::RemoveManualUnit(const QString& id) {
    DeviceInfoPtr kept;
    {
        std::lock_guard lock(m_lock);
        const auto manual = m_manual.find(id);
        if (manual == m_manual.end()) return;
        // Keeps the record past the erase, because its pointer decides below whose record the
        // table has.
        const DeviceInfoPtr own = manual->record;
        m_manual.erase(manual);
        const auto it = m_devices.find(id);
        if (it == m_devices.end()) return;
        if (it->get() == own.get()) {
            m_devices.erase(it);
        } else {
            // Discovery supplied this record, so the unit stays listed; the update lets
            // subscribers see that it is no longer manual.
            kept = *it;
        }
    }
    if (kept) {
        m_onDeviceUpdated.Raise(this, kept);
    } else {
        m_onDeviceRemoved.Raise(this, id);
    }
}

std::optional<Model::ManualUnitState> NetworkMonitor::GetManualUnitState(const QString& id) const {
    std::lock_guard lock(m_lock);
    const auto manual = m_manual.find(id);
    if (manual == m_manual.end()) return std::nullopt;
    return manual->state;
}

std::vector<NetworkMonitor::ManualProbe> NetworkMonitor::ManualUnits() const {
    std::lock_guard lock(m_lock);
    std::vector<ManualProbe> probes;
    probes.reserve(static_cast<std::size_t>(m_manual.size()));
    // The address comes from the manual record, so a different one reported by discovery does not
    // redirect the probe.
    for (auto it = m_manual.cbegin(); it != m_manual.cend(); ++it)
        probes.push_back({it.key(), it->record->Address(), it->record->Port()});
    return probes;
}

void NetworkMonitor::SetManualUnitNotAnswering(const QString& id, bool notAnswering) {
    DeviceInfoPtr record;
    {
        std::lock_guard lock(m_lock);
        const auto manual = m_manual.find(id);
        // The prober repeats its finding round after round; only a change gets past here, so
        // subscribers are not told the same thing every two seconds.
        if (manual == m_manual.end() || manual->state.notAnswering == notAnswering) return;
        manual->state.notAnswering = notAnswering;
        record = m_devices.value(id);
    }
    if (record) m_onDeviceUpdated.Raise(this, record);
}

void NetworkMonitor::OnPrune() {
    QList<QString> removed;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_devices.begin(); it != m_devices.end();) {
            const DeviceInfoPtr& record = *it;
            // The count is tested before it is lowered: a record at 2 outlasts two passes (2 to 1,
            // 1 to 0) and expires on the third. Manual units do not expire.
            const bool expired = record->TimeToLive() <= 0 && !m_manual.contains(it.key());
            // The predicate runs with m_lock held, so it must not wait for a thread that needs
            // this lock. While none is set, expired units are removed without asking.
            if (expired && !(m_isDeviceAlive && m_isDeviceAlive(record->Id()))) {
                // The id is copied out first, since the erase destroys the key.
                removed.append(it.key());
                it = m_devices.erase(it);
            } else {
                record->SetTimeToLive(record->TimeToLive() - 1);
                ++it;
            }
        }
    }
    for (const QString& id : std::as_const(removed)) m_onDeviceRemoved.Raise(this, id);
}

}  // namespace KelmControl::ModelImpl
