#include "ModelImpl/NetworkMonitor.h"

#include <QList>
#include <utility>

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

void NetworkMonitor::OnPrune() {
    QList<QString> removed;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_devices.begin(); it != m_devices.end();) {
            const DeviceInfoPtr& record = *it;
            const bool expired = record->TimeToLive() <= 0;
            if (expired && !(m_isDeviceAlive && m_isDeviceAlive(record->Id()))) {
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
