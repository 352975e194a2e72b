#pragma once

#include "Model/DeviceDiscoveryInformation.h"
#include "Platform/Event.h"

namespace KelmControl::Model {

// A source of DNS-SD reports. Events arrive on worker threads.
class IDiscovery {
public:
    virtual ~IDiscovery() = default;
    // Once per accepted report, each with a newly built record.
    virtual Platform::Event<DeviceInfoPtr>& OnDeviceFound() = 0;
    // Once per refresh cycle, before the cycle's reports.
    virtual Platform::Event<Platform::EventArgs>& OnPrune() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Refresh() = 0;
};

}  // namespace KelmControl::Model
