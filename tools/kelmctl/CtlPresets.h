#pragma once

#include <QCoroTask>

#include "CtlOptions.h"
#include "Services/Engine.h"

namespace KelmControl::Tools {

// preset save: the unit's settings as it reports them, under a name or in a
// file (--file); an existing preset is replaced with --force only.
QCoro::Task<int> SavePreset(const CtlOptions& options, Services::Engine& engine);
// preset apply: a stored preset or a file, whole or partial, to every unit
// named (see ChangeUnits). A refused preset sends nothing.
QCoro::Task<int> ApplyPreset(const CtlOptions& options, Services::Engine& engine);
// The saving part of preset save: the settings read from the unit.
int SavePresetSettings(const CtlOptions& options, const Model::SettingsChange& settings);
int ListPresets(const CtlOptions& options);

}  // namespace KelmControl::Tools
