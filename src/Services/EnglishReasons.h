#pragma once

#include <QString>

#include "Services/OscService.h"
#include "Services/PresetProblem.h"
#include "Services/UnitFields.h"

namespace KelmControl::Services {

// The English messages of the services' reasons, as the command-line tool and
// OSC give them (scripts match these words; the window uses its string table).
QString EnglishText(const UnitFields::FieldRefusal& refusal);
QString EnglishText(const PresetProblem& problem);
QString EnglishText(const OscListenFailure& failure);

}  // namespace KelmControl::Services
