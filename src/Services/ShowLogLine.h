#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <optional>

#include "Services/ChangeEntry.h"

namespace KelmControl::Services::ShowLogLine {

// One entry as one line of the show log, without the line end:
// {"time":"2027-01-01T14:03:12.345+01:00","unitId":"10.0.0.5:41161",
//  "unitName":"Studio 1","field":"input","before":"line","after":"mic",
//  "result":"confirmed","source":{"kind":"osc","detail":"10.0.0.9:9000"}}
// "detail" is left out when empty, "via" is there for a preset only.
QByteArray Format(const ChangeEntry& entry);

// The entry a line holds; absent for a line that is not one (torn, edited,
// from a newer version with a kind this one does not know).
std::optional<ChangeEntry> Parse(QByteArrayView line);

// The time as the log writes it: ISO 8601, milliseconds, the local offset.
QString TimeText(const QDateTime& time);

std::optional<ChangeSource::EKind> ParseSourceKind(const QString& name);
std::optional<Model::EChangeResult> ParseChangeResult(const QString& name);

}  // namespace KelmControl::Services::ShowLogLine
