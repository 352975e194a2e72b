#pragma once

#include <QString>
#include <map>
#include <mutex>

#include "Model/INetworkMonitor.h"
#include "Platform/HostName.h"

namespace KelmControl::Services {

// The network monitor, plus units reached by an address the operator gave
// instead of by discovery: the device manager opens only units whose record
// the monitor has.
class FixedAddressMonitor final : public Model::INetworkMonitor {
public:
    explicit FixedAddressMonitor(Model::INetworkMonitor& inner) : m_inner(inner) {}

    // The record of the unit at `address` on the control port; it stays.
    Model::DeviceInfoPtr AddFixedUnit(const Platform::HostName& address);

    void StartDiscovery() override { m_inner.StartDiscovery(); }
    void StopDiscovery() override { m_inner.StopDiscovery(); }
    void Refresh() override { m_inner.Refresh(); }
    void SetIsDeviceAlive(Model::DeviceAlivePredicate predicate) override {
        m_inner.SetIsDeviceAlive(std::move(predicate));
    }
    Platform::Event<Model::DeviceInfoPtr>& OnDeviceAdded() override {
        return m_inner.OnDeviceAdded();
    }
    Platform::Event<Model::DeviceInfoPtr>& OnDeviceUpdated() override {
        return m_inner.OnDeviceUpdated();
    }
    Platform::Event<QString>& OnDeviceRemoved() override { return m_inner.OnDeviceRemoved(); }
    // A discovered record wins over a fixed one.
    Model::DeviceInfoPtr GetInfoFor(const QString& id) const override;
    Model::DeviceInfoPtr AddManualUnit(const Platform::HostName& address, const QString& port,
                                       const QString& name) override {
        return m_inner.AddManualUnit(address, port, name);
    }
    void RemoveManualUnit(const QString& id) override { m_inner.RemoveManualUnit(id); }
    std::optional<Model::ManualUnitState> GetManualUnitState(const QString& id) const override {
        return m_inner.GetManualUnitState(id);
    }

private:
    Model::INetworkMonitor& m_inner;
    mutable std::mutex m_lock;
    std::map<QString, Model::DeviceInfoPtr> m_fixed;
};

}  // namespace KelmControl::Services
