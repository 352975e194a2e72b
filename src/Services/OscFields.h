#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "Model/SettingsChange.h"
#include "Services/OscMessage.h"
#include "Services/UnitSnapshot.h"

namespace KelmControl::Services::OscFields {

// The fields a message may set under /kelm/UNIT/: the tool's names with "_"
// for "-", gain_norm (0 to 1 over the whole gain range, for faders), and the
// two buttons "talkback" and "program".
QStringList Names();

// Adds the message's value for `field` to the change; why it is refused
// otherwise ("takes f: -18 to 18"). The field is one of Names().
std::optional<QString> Parse(const QString& field, const OscMessage& message,
                             Model::SettingsChange& change);

// The state under `base` ("/kelm/Booth_1/"): every value that differs from
// `before`, or all of them (and the meter) when there is none.
std::vector<OscMessage> StateMessages(const QString& base, const UnitSnapshot& now,
                                      const std::optional<UnitSnapshot>& before);

// The fields the change sets, with the values `now` shows (gain_db and
// gain_norm together), to acknowledge a change that was confirmed.
std::vector<OscMessage> ChangeMessages(const QString& base, const UnitSnapshot& now,
                                       const Model::SettingsChange& change);

// Newer values of `newer` replace those of `into`; fields it does not set stay.
void Merge(Model::SettingsChange& into, const Model::SettingsChange& newer);

}  // namespace KelmControl::Services::OscFields
