#pragma once

#include <QString>
#include <optional>

#include "Services/OscMessage.h"

namespace KelmControl::Services::OscArguments {

// What one argument means, as control surfaces send it. Each takes a message
// with exactly one argument and gives nothing for any other.

// On or off: i 1 or 0, a float (f or d) above 0.5 is on, T or F, or the
// words "on", "off", "true", "false", "1", "0" in any case.
std::optional<bool> Switch(const OscMessage& message);
// A finite number: i, h, f, d, or a string holding a number ("-6", "4.5").
std::optional<double> Number(const OscMessage& message);
// A string (s or S).
std::optional<QString> Word(const OscMessage& message);

}  // namespace KelmControl::Services::OscArguments
