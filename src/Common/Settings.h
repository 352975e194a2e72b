#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "Platform/HostName.h"
#include "Platform/SettingsStore.h"

namespace KelmControl::Common {

// The operator's multicast group and port, persisted between runs, and the
// fixed timing of liveness and refresh. Initialised on first use.
class Settings {
public:
    static inline const QString keyMulticastIp = QStringLiteral("multicastIp");
    static inline const QString keyMulticastPort = QStringLiteral("multicastPort");
    static inline const QString keyMulticastInterfaces = QStringLiteral("multicastInterfaces");

    static constexpr std::uint32_t NetworkRefreshTimeSeconds = 5;
    static constexpr std::uint32_t NetworkRefreshTimeMs = 5000;
    static constexpr std::uint32_t KeepaliveTimeoutMs = 7000;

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

    // The store to use; the next access initialises from it. Without a call,
    // the application's QSettings store is used.
    static void UseStore(std::shared_ptr<Platform::ISettingsStore> store);
    static std::shared_ptr<Platform::ISettingsStore> Store();
};

}  // namespace KelmControl::Common
