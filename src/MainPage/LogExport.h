#pragma once

#include <QByteArray>
#include <QList>

#include "Services/ChangeEntry.h"

namespace KelmControl::LogExport {

// The entries with the show log's own fields and values, in their order:
// CSV (RFC 4180, a header row; texts from outside that a spreadsheet would
// take for a formula start with an apostrophe) or a JSON array of the log's
// line objects.
QByteArray Csv(const QList<Services::ChangeEntry>& entries);
QByteArray Json(const QList<Services::ChangeEntry>& entries);

}  // namespace KelmControl::LogExport
