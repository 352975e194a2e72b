#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <optional>
#include <variant>
#include <vector>

#include "Model/EChangeResult.h"
#include "Services/ChangeEntry.h"
#include "Services/PresetStore.h"
#include "Services/UnitRegistry.h"

namespace KelmControl::Services {

// A unit a preset is saved from or applied to: its shown name and its id.
struct PresetUnit {
    QString Name;
    QString Id;
};

struct PresetUnitResult {
    PresetUnit Unit;
    Model::EChangeResult Result = Model::EChangeResult::NotAnswering;
};

// Applies a stored preset to every unit at once, each confirmed by its own
// connection; `timeout` is how long a unit just opened is given to report its
// state. The changes come from the preset, through the front end `via`. A
// preset that is missing, damaged or of another version is refused whole
// (the reason comes back) and nothing is sent. UI thread.
QCoro::Task<std::variant<std::vector<PresetUnitResult>, PresetProblem>> ApplyPreset(
    UnitRegistry& registry, PresetStore store, QString presetName, std::vector<PresetUnit> units,
    std::chrono::milliseconds timeout, ChangeSource::EKind via);
// The same with a preset already loaded.
QCoro::Task<std::vector<PresetUnitResult>> ApplyPreset(UnitRegistry& registry,
                                                       Model::SettingsChange settings,
                                                       QString presetName,
                                                       std::vector<PresetUnit> units,
                                                       std::chrono::milliseconds timeout,
                                                       ChangeSource::EKind via);

// Saves the unit's settings as it last reported them; the reason when not
// (Exists for a preset of that name that is not to be replaced).
QCoro::Task<std::optional<PresetProblem>> SavePreset(UnitRegistry& registry, PresetStore store,
                                                     QString presetName, PresetUnit unit,
                                                     std::chrono::milliseconds timeout,
                                                     PresetStore::EOverwrite overwrite);

// One line per unit, in English: "Name: applied".
QString PresetResultsText(const std::vector<PresetUnitResult>& results);

}  // namespace KelmControl::Services
