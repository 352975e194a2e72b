#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "Model/DeviceDiscoveryInformation.h"
#include "Platform/Event.h"

namespace KelmControl::Model {

// What the monitor knows of a unit the operator added by address.
struct ManualUnitState {
    // Sent no valid Info for a while, or never since it was added.
    bool notAnswering = false;
};

using DeviceAlivePredicate = std::function<bool(const QString& id)>;
using DeviceCompatibilityPredicate = std::function<bool(const DeviceDiscoveryInformation&)>;

// The live table of compatible units. Events are raised on worker threads,
// after the monitor's lock is released.
class INetworkMonitor {
public:
    virtual ~INetworkMonitor() = default;
    virtual void StartDiscovery() = 0;
    virtual void StopDiscovery() = 0;
    virtual void Refresh() = 0;
    // Called under the monitor's lock: must not call back into the monitor.
    virtual void SetIsDeviceAlive(DeviceAlivePredicate predicate) = 0;
    virtual Platform::Event<DeviceInfoPtr>& OnDeviceAdded() = 0;
    virtual Platform::Event<DeviceInfoPtr>& OnDeviceUpdated() = 0;
    virtual Platform::Event<QString>& OnDeviceRemoved() = 0;
    // Absent when the table has no record for the id.
    virtual DeviceInfoPtr GetInfoFor(const QString& id) const = 0;

    // A unit added by address (and its control port) is in the table at once and stays while it is
    // added, whatever discovery reports; a DNS-SD report of the same id
    // replaces its record. Raises OnDeviceAdded, or OnDeviceUpdated when the
    // id is known. Returns the record now stored.
    virtual DeviceInfoPtr AddManualUnit(const Platform::HostName& address, const QString& port,
                                        const QString& name) = 0;
    // Raises OnDeviceRemoved, or OnDeviceUpdated when DNS-SD reports it too:
    // it stays, and ages as any discovered unit from now on.
    virtual void RemoveManualUnit(const QString& id) = 0;
    // Absent for a unit not added by address.
    virtual std::optional<ManualUnitState> GetManualUnitState(const QString& id) const = 0;
};

}  // namespace KelmControl::Model
