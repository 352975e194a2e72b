#include "HttpSettings.h"

namespace KelmControl::Services {

namespace {

bool ReadBool(const Platform::ISettingsStore& store, const QString& key, bool fallback) {
    const auto value = store.Get(key);
    if (!value) return fallback;
    const QString text = value->toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    return fallback;
}

}  // namespace

HttpSettings HttpSettings::Read(const Platform::ISettingsStore& store) {
    HttpSettings settings;
    settings.Enabled = ReadBool(store, KEY_ENABLED, false);
    settings.AllowLan = ReadBool(store, KEY_ALLOW_LAN, false);
    settings.LocalNeedsToken = ReadBool(store, KEY_LOCAL_NEEDS_TOKEN, false);
    if (const auto port = store.Get(KEY_PORT)) {
        bool ok = false;
        const int value = port->toString().toInt(&ok);
        if (ok && value >= 1 && value <= 65535) settings.Port = value;
    }
    return settings;
}

void HttpSettings::Write(Platform::ISettingsStore& store) const {
    store.Set(KEY_ENABLED, Enabled);
    store.Set(KEY_PORT, Port);
    store.Set(KEY_ALLOW_LAN, AllowLan);
    store.Set(KEY_LOCAL_NEEDS_TOKEN, LocalNeedsToken);
}

}  // namespace KelmControl::Services
