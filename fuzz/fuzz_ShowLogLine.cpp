// Arbitrary bytes as lines of the show log, which any program of the user
// can write: reading never fails hard, and an entry read formats as one
// line that reads back as the same entry.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "Services/ShowLogLine.h"
#include "Services/ShowLogReader.h"

using namespace KelmControl::Services;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool Same(const ChangeEntry& a, const ChangeEntry& b) {
    return a.Time == b.Time && a.UnitId == b.UnitId && a.UnitName == b.UnitName &&
           a.Field == b.Field && a.Before == b.Before && a.After == b.After &&
           a.Result == b.Result && a.Source == b.Source;
}

void Exercise(const ChangeEntry& entry) {
    const QByteArray line = ShowLogLine::Format(entry);
    Check(!line.contains('\n'));
    const auto again = ShowLogLine::Parse(line);
    Check(again.has_value());
    Check(Same(*again, entry));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto entry = ShowLogLine::Parse(bytes)) Exercise(*entry);
    // The same bytes as part of a log: whatever the lines, the rest is what
    // follows the last line end.
    QByteArray buffer = bytes;
    for (const ChangeEntry& entry : ShowLogReader::TakeLines(buffer)) Exercise(entry);
    Check(!buffer.contains('\n'));
    Check(bytes.endsWith(buffer));
    return 0;
}
