#pragma once

#include <QCoroTask>

namespace KelmControl::Tools::InterruptSignal {

// Completes on the main thread once SIGINT or SIGTERM has arrived.
QCoro::Task<> Wait();

}  // namespace KelmControl::Tools::InterruptSignal
