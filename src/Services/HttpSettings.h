#pragma once

#include <QString>

#include "Platform/SettingsStore.h"

namespace KelmControl::Services {

// The API's persisted settings: off by default, bound to 127.0.0.1 unless
// the LAN is allowed.
struct HttpSettings {
    static inline const QString KEY_ENABLED = QStringLiteral("httpEnabled");
    static inline const QString KEY_PORT = QStringLiteral("httpPort");
    static inline const QString KEY_ALLOW_LAN = QStringLiteral("httpAllowLan");
    static inline const QString KEY_LOCAL_NEEDS_TOKEN = QStringLiteral("httpLocalNeedsToken");
    static constexpr int DEFAULT_PORT = 8611;

    bool Enabled = false;
    int Port = DEFAULT_PORT;
    bool AllowLan = false;
    bool LocalNeedsToken = false;

    // Values that are missing or bad read as their defaults.
    static HttpSettings Read(const Platform::ISettingsStore& store);
    void Write(Platform::ISettingsStore& store) const;

    bool operator==(const HttpSettings&) const = default;
};

}  // namespace KelmControl::Services
