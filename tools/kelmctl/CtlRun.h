#pragma once

#include <QCoroTask>

#include "CtlOptions.h"
#include "Services/Engine.h"

namespace KelmControl::Tools {

// Exit statuses of kelmctl.
enum ECtlExit : int {
    EXIT_DONE = 0,
    EXIT_BAD_ARGUMENTS = 2,
    EXIT_NOT_CONFIRMED = 3,
    EXIT_NOT_FOUND = 4,
    EXIT_NETWORK = 5,
};

// Runs one command on a started engine; the exit status. Data goes to
// standard output, errors to standard error.
QCoro::Task<int> RunCtlCommand(const CtlOptions& options, Services::Engine& engine);

}  // namespace KelmControl::Tools
