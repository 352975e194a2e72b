/*
 * Collects the names of the loaded objects with dl_iterate_phdr, then keeps those that contain the
 * given part, matching case.
 */
#include "MappedObjects.h"

#include <link.h>

namespace KelmControl::Testing {

QStringList MappedObjects(const QString& part) {
    QStringList found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* found = static_cast<QStringList*>(data);
            if (info->dlpi_name) found->append(QString::fromLocal8Bit(info->dlpi_name));
            // Zero continues the walk; another value would end it.
            return 0;
        },
        &found);
    return found.filter(part);
}

}  // namespace KelmControl::Testing
