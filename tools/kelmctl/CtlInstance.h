#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "CtlOptions.h"

namespace KelmControl::Tools {

// Whether the command goes through a running instance when one serves the
// API: the commands on units do (list, show, set, press, release, watch,
// preset save, preset apply of a stored preset); serve, token, log, preset
// list and preset apply --file work on their own, and so does everything
// with --standalone or an option that shapes kelmctl's own engine
// (--address, --interface, --dnssd-backend).
bool UsesInstance(const CtlOptions& options);

// Runs the command through the instance whose runtime file is at `path`,
// when it may be trusted and answers; its exit status. None when there is
// no such instance (why, under --verbose): the command is then kelmctl's own.
QCoro::Task<std::optional<int>> RunThroughInstance(const CtlOptions& options, QString path);

}  // namespace KelmControl::Tools
