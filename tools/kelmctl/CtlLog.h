#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

#include "CtlOptions.h"
#include "Services/ChangeEntry.h"

namespace KelmControl::Tools {

// kelmctl log: the show log's entries, oldest first, as text or (--json)
// as its own JSON lines; --since and --unit choose them; --follow then
// prints what any process appends until interrupted (and, without --since,
// starts with the last ten). Needs no network.
QCoro::Task<int> RunCtlLog(CtlOptions options, QString folder);

// --since: "2027-01-01T14:03:00" (an offset may follow), "2027-01-01",
// "14:03" or "14:03:12" (today), or a time ago: "90s", "10m", "2h", "1d".
std::optional<QDateTime> ParseLogSince(const QString& text, const QDateTime& now);

// One entry as a line of text.
QString LogText(const Services::ChangeEntry& entry);

}  // namespace KelmControl::Tools
