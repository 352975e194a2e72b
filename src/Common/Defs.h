/*
 * Holds fixed identifiers and network defaults as text; the group and port serve Settings when its
 * store has no usable value.
 */
#pragma once

#include <QString>

namespace KelmControl::Common {

// Identifiers of a compatible unit and the network defaults.
struct Defs {
    static inline const QString QmVendorId = QStringLiteral("5175696C6C6D6572");
    static inline const QString KelmModelId1 = QStringLiteral("0000000000000020");
    static inline const QString KelmModelId2 = QStringLiteral("0000000000000021");
    // Settings takes this without checking it, so a new value must itself pass ParseMulticastIp.
    static inline const QString DefaultMulticastIp = QStringLiteral("239.254.50.123");
    static inline const QString DefaultMulticastPort = QStringLiteral("6111");
    static inline const QString DefaultUnicastPort = QStringLiteral("41161");
};

}  // namespace KelmControl::Common
