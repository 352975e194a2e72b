#pragma once

#include <QCoroTask>

#include "CtlOptions.h"
#include "Services/Engine.h"

namespace KelmControl::Tools {

// `serve`: the OSC service on the stored OSC settings (the options win),
// until interrupted. It serves even when the settings leave it off: asking
// for it is the point of the command.
QCoro::Task<int> RunOscServe(const CtlOptions& options, Services::Engine& engine);

}  // namespace KelmControl::Tools
