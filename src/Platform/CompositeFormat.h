#pragma once

#include <QString>
#include <QStringList>

namespace KelmControl::Platform {

// Composite formatting of texts: "{index[,alignment][:format]}" takes the
// argument at index (a null or missing argument formats as empty text),
// padded to |alignment| characters (right-aligned when positive, left when
// negative); the format part is ignored, as for any text argument. "{{" and
// "}}" give literal braces. A malformed item is kept as literal text, so a
// faulty resource text shows up in the UI instead of failing at run time.
QString FormatComposite(const QString& format, const QStringList& args);

}  // namespace KelmControl::Platform
