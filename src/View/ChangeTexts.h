#pragma once

#include <QString>

#include "Services/ChangeEntry.h"
#include "Services/ShowLogRecorder.h"

namespace KelmControl::View::ChangeTexts {

// The operator's words for the parts of a change, from the string table:
// what was changed ("Input type"), a value as the panel shows it ("Line",
// "Always on", "-3.5 dB"), who changed it ("OSC 10.0.0.9:9000") and with
// what result. Texts from outside (a preset's name, a client's address, an
// unknown value) are kept as they are: show them as plain text.
QString Field(const QString& field);
QString Value(const QString& field, const QString& value);
QString SourceKind(Services::ChangeSource::EKind kind);
QString Source(const Services::ChangeSource& source);
QString Result(Model::EChangeResult result);

// The mark of a control a status changed: "Changed elsewhere at 14:03:12
// (was Line)", or "Changed by kelmctl at 14:03:12" when another process of
// this machine logged the change. Plain text.
QString MarkText(const Services::OutsideChange& change);

}  // namespace KelmControl::View::ChangeTexts
