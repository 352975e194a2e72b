#pragma once

#include <QCoroTask>
#include <chrono>

namespace KelmControl::Tools::InterruptSignal {

// From now on SIGINT, SIGTERM and SIGHUP no longer end the process at once:
// each is noted, and the commands that hold something (a pressed button, a
// service) let go of it before they end. Main thread.
void Catch();
// The signal caught since Catch (the first one), 0 when none.
int Caught();
// Completes on the main thread once a signal has been caught; its number.
QCoro::Task<int> Wait();
// Completes after `duration` or at a caught signal, whichever comes first:
// the signal, or 0 when the time ran out.
QCoro::Task<int> Sleep(std::chrono::milliseconds duration);

}  // namespace KelmControl::Tools::InterruptSignal
