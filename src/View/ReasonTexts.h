#pragma once

#include <QString>

#include "Services/OscService.h"
#include "Services/PresetProblem.h"
#include "Services/UnitFields.h"

namespace KelmControl::View {

// The services' reasons in the operator's language, from the string table.
// Names and values from files or the network are filled in as plain text in
// one pass; show the result as plain text.
QString ReasonText(const Services::UnitFields::FieldRefusal& refusal);
QString ReasonText(const Services::PresetProblem& problem);
QString ReasonText(const Services::OscListenFailure& failure);

}  // namespace KelmControl::View
