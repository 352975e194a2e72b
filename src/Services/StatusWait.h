#pragma once

#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

#include "Model/IKelmDevice.h"

namespace KelmControl::Services {

// Until `ready` holds, looked at again whenever the connection reports a
// status, an info or its liveness; false after `timeout`. UI thread.
QCoro::Task<bool> WaitForUnit(std::shared_ptr<Model::IKelmDevice> device,
                              std::function<bool()> ready, std::chrono::milliseconds timeout);

// Until the unit has reported a valid status; false after `timeout`.
QCoro::Task<bool> WaitForStatus(std::shared_ptr<Model::IKelmDevice> device,
                                std::chrono::milliseconds timeout);

}  // namespace KelmControl::Services
