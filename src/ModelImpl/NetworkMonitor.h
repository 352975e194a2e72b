#pragma once

#include <QHash>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

#include "Model/IDiscovery.h"
#include "Model/INetworkMonitor.h"

namespace KelmControl::ModelImpl {

// The live table of compatible units, fed by a discovery source on its worker
// threads. One lock guards the table; events are raised after it is released,
// so a subscriber may call GetInfoFor from inside them.
class NetworkMonitor final : public Model::INetworkMonitor {
public:
    NetworkMonitor(Model::IDiscovery& discovery, Model::DeviceCompatibilityPredicate devChecker);
    ~NetworkMonitor() override;

    NetworkMonitor(const NetworkMonitor&) = delete;
    NetworkMonitor& operator=(const NetworkMonitor&) = delete;

    void StartDiscovery() override;
    void StopDiscovery() override;
    void Refresh() override;
    // Without a predicate, a prune treats every expired unit as not alive.
    void SetIsDeviceAlive(Model::DeviceAlivePredicate predicate) override;
    Platform::Event<Model::DeviceInfoPtr>& OnDeviceAdded() override { return m_onDeviceAdded; }
    Platform::Event<Model::DeviceInfoPtr>& OnDeviceUpdated() override { return m_onDeviceUpdated; }
    Platform::Event<QString>& OnDeviceRemoved() override { return m_onDeviceRemoved; }
    Model::DeviceInfoPtr GetInfoFor(const QString& id) const override;
    Model::DeviceInfoPtr AddManualUnit(const Platform::HostName& address, const QString& port,
                                       const QString& name) override;
    void RemoveManualUnit(const QString& id) override;
    std::optional<Model::ManualUnitState> GetManualUnitState(const QString& id) const override;

    // The units added by address, with the address to ask.
    struct ManualProbe {
        QString id;
        Platform::HostName address;
        QString port;
    };
    std::vector<ManualProbe> ManualUnits() const;
    // What the prober found; raises OnDeviceUpdated when it changes.
    void SetManualUnitNotAnswering(const QString& id, bool notAnswering);

private:
    void OnDeviceFound(const Model::DeviceInfoPtr& e);
    void OnPrune();

    Model::IDiscovery& m_discovery;
    QHash<QString, Model::DeviceInfoPtr> m_devices;
    struct ManualEntry {
        Model::DeviceInfoPtr record;
        Model::ManualUnitState state;
    };
    // The units added by address, by id; their ids are never pruned.
    QHash<QString, ManualEntry> m_manual;
    Model::DeviceCompatibilityPredicate m_isCompatibleDevice;
    Model::DeviceAlivePredicate m_isDeviceAlive;
    Platform::Event<Model::DeviceInfoPtr> m_onDeviceAdded;
    Platform::Event<Model::DeviceInfoPtr> m_onDeviceUpdated;
    Platform::Event<QString> m_onDeviceRemoved;
    // Guards m_devices, m_manual and m_isDeviceAlive (set on the UI thread, used in a prune).
    mutable std::mutex m_lock;
    Platform::SubscriptionId m_foundSubscription = 0;
    Platform::SubscriptionId m_pruneSubscription = 0;
};

}  // namespace KelmControl::ModelImpl
