#pragma once

#include <QString>
#include <functional>

#include "Model/DeviceDiscoveryInformation.h"
#include "Platform/Event.h"

namespace KelmControl::Model {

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
};

}  // namespace KelmControl::Model
