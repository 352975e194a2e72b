#pragma once

#include <QCoroTask>

#include "CtlOptions.h"
#include "Services/Engine.h"

namespace KelmControl::Tools {

// Exit statuses of kelmctl; a run ended by signal N gives 128 + N (130 for
// SIGINT, 143 for SIGTERM, 129 for SIGHUP), after letting go of what it held.
enum ECtlExit : int {
    EXIT_DONE = 0,
    EXIT_BAD_ARGUMENTS = 2,
    EXIT_NOT_CONFIRMED = 3,
    EXIT_NOT_FOUND = 4,
    EXIT_NETWORK = 5,
    EXIT_SIGNAL_BASE = 128,
};

// Runs one command on a started engine; the exit status. Data goes to
// standard output, errors to standard error.
QCoro::Task<int> RunCtlCommand(const CtlOptions& options, Services::Engine& engine);

}  // namespace KelmControl::Tools
