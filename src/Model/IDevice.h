/*
 * The identity, liveness and connect calls shared by the connection interfaces, which inherit it
 * virtually so that a class implementing both holds one IDevice.
 */
#pragma once

#include <QCoroTask>
#include <QString>

#include "Model/DeviceDiscoveryInformation.h"

namespace KelmControl::Model {

class IDevice {
public:
    virtual ~IDevice() = default;
    virtual QString Name() const = 0;
    virtual QString Id() const = 0;
    // Absent until registration succeeds.
    virtual DeviceInfoPtr Info() const = 0;
    virtual bool Alive() const = 0;
    virtual QCoro::Task<bool> Connect() = 0;
    virtual void Detach() = 0;
};

}  // namespace KelmControl::Model
