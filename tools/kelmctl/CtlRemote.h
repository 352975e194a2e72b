#pragma once

#include <QCoroTask>

#include "ApiClient.h"
#include "CtlOptions.h"

namespace KelmControl::Tools {

// One command through a running instance's API instead of an engine of
// kelmctl's own: the same outputs and exit statuses as RunCtlCommand, the
// changes made (and logged, once, as kelmctl's) by the instance's engine.
// An instance that goes away mid-command gives exit 5 with the reason.
QCoro::Task<int> RunRemoteCommand(const CtlOptions& options, ApiClient& api);

}  // namespace KelmControl::Tools
