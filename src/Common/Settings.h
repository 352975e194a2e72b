#pragma once

#include <QString>
#include <cstdint>
#include <memory>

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

    static constexpr std::uint32_t NetworkRefreshTimeSeconds = 5;
    static constexpr std::uint32_t NetworkRefreshTimeMs = 5000;
    static constexpr std::uint32_t KeepaliveTimeoutMs = 7000;

    static Platform::HostName MulticastIp();
    // Stores the canonical text under "multicastIp". Restarts nothing.
    static void SetMulticastIp(const Platform::HostName& value);
    static QString MulticastPort();
    // Stores the text under "multicastPort". Restarts nothing.
    static void SetMulticastPort(const QString& value);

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
