#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

#include "Model/DeviceDiscoveryInformation.h"
#include "Model/IManagedDevice.h"
#include "Model/NetworkCondition.h"
#include "Model/TrafficCounters.h"
#include "Platform/Event.h"

namespace KelmControl::Model {

// The registry of open connections.
class IDeviceManager {
public:
    virtual ~IDeviceManager() = default;
    // The unit's record, or absent when the monitor has none. For a newly
    // registered connection the stream has been set by the time it returns.
    virtual QCoro::Task<DeviceInfoPtr> AddDevice(std::shared_ptr<IManagedDevice> device) = 0;
    virtual void RemoveDevice(IManagedDevice* device) = 0;
    virtual QCoro::Task<> Start() = 0;
    virtual QCoro::Task<> Stop() = 0;
    virtual QCoro::Task<> OnMulticastSettingsChanged() = 0;
    // The transport's errors, forwarded so the operator can be shown them.
    virtual Platform::Event<QString>& OnError() = 0;
    // Conditions that come and go (raised on any thread).
    virtual Platform::Event<NetworkCondition>& OnCondition() = 0;
    // Shared by the connections it holds.
    virtual TrafficCounters& Counters() = 0;
};

}  // namespace KelmControl::Model
