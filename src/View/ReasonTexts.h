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
// The condition of a port that could not be had and is tried again.
QString RetryingText(const Services::OscListenFailure& failure);
// The HTTP API's port that could not be had.
QString HttpListenFailedText(const QString& address, int port, const QString& systemError);
// Why OSC admits nobody from the LAN; empty when it admits someone.
QString NobodyAdmittedText(const Services::OscSettings& settings);

}  // namespace KelmControl::View
