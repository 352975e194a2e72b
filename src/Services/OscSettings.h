#pragma once

#include <QString>
#include <QStringList>
#include <variant>

#include "Platform/SettingsStore.h"

namespace KelmControl::Services {

// The OSC service's persisted settings. Off by default; bound to 127.0.0.1
// unless the LAN is allowed, and then accepting only the listed clients when
// there are any.
struct OscSettings {
    static inline const QString KEY_ENABLED = QStringLiteral("oscEnabled");
    static inline const QString KEY_PORT = QStringLiteral("oscPort");
    static inline const QString KEY_ALLOW_LAN = QStringLiteral("oscAllowLan");
    static inline const QString KEY_ALLOWED_CLIENTS = QStringLiteral("oscAllowedClients");
    static constexpr int DEFAULT_PORT = 9000;

    bool Enabled = false;
    int Port = DEFAULT_PORT;
    bool AllowLan = false;
    // Addresses in their canonical text; entries that are not addresses are dropped.
    QStringList AllowedClients;

    // Values that are missing or bad read as their defaults.
    static OscSettings Read(const Platform::ISettingsStore& store);
    void Write(Platform::ISettingsStore& store) const;

    // A list of addresses separated by commas or spaces; the canonical
    // addresses, or the first entry that is not one.
    static std::variant<QStringList, QString> ParseClients(const QString& text);
};

}  // namespace KelmControl::Services
