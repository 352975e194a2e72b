#pragma once

#include <QCoroTask>
#include <QString>

#include "CtlOptions.h"
#include "Model/SettingsChange.h"
#include "Services/ChangeEntry.h"
#include "Services/Engine.h"

namespace KelmControl::Tools {

// One change sent to several units at once, each confirmed by its own status,
// each unit's result reported ("what" names the change in messages: "the
// change", "preset \"studio\""). Unless --keep-going, nothing is sent while a
// named unit is missing. Exit 4 when a unit is missing, else 5 when one could
// not be sent to, else 3 when one did not confirm, else 0.
QCoro::Task<int> ChangeUnits(const CtlOptions& options, Services::Engine& engine,
                             Model::SettingsChange change, QString what,
                             Services::ChangeSource source);

// press and release; a press with --hold is released again after the hold,
// or at once when a signal comes (the exit status is then 128 + the signal).
QCoro::Task<int> PressOrRelease(const CtlOptions& options, Services::Engine& engine);

}  // namespace KelmControl::Tools
