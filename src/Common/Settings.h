#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Common/ManualUnits.h"
#include "Platform/HostName.h"
#include "Platform/SettingsStore.h"

namespace KelmControl::Common {

// The operator's multicast group and port, persisted between runs, and the
// fixed timing of liveness and refresh. Initialised on first use.
class Settings {
public:
    static inline const QString keyMulticastIp = QStringLiteral("multicastIp");
    static inline const QString keyMulticastPort = QStringLiteral("multicastPort");
    static inline const QString keyManualUnits = QStringLiteral("manualUnits");
    static inline const QString keyMulticastInterfaces = QStringLiteral("multicastInterfaces");

    static constexpr std::uint32_t NetworkRefreshTimeSeconds = 5;
    static constexpr std::uint32_t NetworkRefreshTimeMs = 5000;
    static constexpr std::uint32_t KeepaliveTimeoutMs = 7000;

    // A stored value that could not be used and what took its place.
    struct Replacement {
        QString Key;
        // The stored value as text (empty for a value that is no text).
        QString Stored;
        QString Replacement;
    };

    // An IPv4 multicast address (224.0.0.0 to 239.255.255.255) in any form
    // the host-name parser takes; nothing for any other text.
    static std::optional<Platform::HostName> ParseMulticastIp(const QString& text);
    // A port from 1 to 65535 as plain decimal text (white space around, a
    // plus sign and leading zeros allowed); nothing for any other text.
    static std::optional<QString> ParseMulticastPort(const QString& text);

    // What the kernel takes as an interface name: 1 to 15 bytes, no slash,
    // colon or white space, not "." or "..". Whether it exists is not asked.
    static bool IsInterfaceName(const QString& name);

    // The values replaced by their defaults when the store was read, each
    // given out once: a second call gives nothing until the next load.
    static std::vector<Replacement> TakeReplacements();

    static Platform::HostName MulticastIp();
    // Stores the canonical text under "multicastIp". Restarts nothing.
    static void SetMulticastIp(const Platform::HostName& value);
    static QString MulticastPort();
    // Stores the text under "multicastPort". Restarts nothing.
    static void SetMulticastPort(const QString& value);
    // Names of the interfaces to receive the group on; empty for all.
    static QStringList MulticastInterfaces();
    // Stores the names under "multicastInterfaces". Restarts nothing.
    static void SetMulticastInterfaces(const QStringList& names);

    // The units added by address, in the order they were added; unusable
    // stored entries are left out. Stored at once by the setter.
    static std::vector<ManualUnit> ManualUnits();
    static void SetManualUnits(const std::vector<ManualUnit>& units);

    // The store to use; the next access initialises from it. Without a call,
    // the application's QSettings store is used.
    static void UseStore(std::shared_ptr<Platform::ISettingsStore> store);
    static std::shared_ptr<Platform::ISettingsStore> Store();
};

}  // namespace KelmControl::Common
