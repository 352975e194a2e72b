#pragma once

#include <QStringList>

namespace KelmControl::Testing {

// The shared objects mapped into this process whose path contains `part`.
QStringList MappedObjects(const QString& part);

}  // namespace KelmControl::Testing
