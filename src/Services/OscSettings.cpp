/*
 * Turns stored key-value settings into the OSC configuration and back. Read starts from the
 * struct's defaults and overrides a field only when the stored value parses, so a damaged entry
 * costs that value alone. Client addresses pass through ParseClients, which rewrites them in
 * QHostAddress's own text form, and Write joins them into one comma-separated string that Read
 * splits again.
 */
#include "Services/OscSettings.h"

#include <QHostAddress>
#include <QRegularExpression>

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

std::variant<QStringList, QString> OscSettings::ParseClients(const QString& text) {
    QStringList clients;
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // SkipEmptyParts makes an empty text, or a trailing comma, yield no entry, so an empty text
    // gives an empty list and not a refusal.
    for (const QString& entry : text.split(separators, Qt::SkipEmptyParts)) {
        QHostAddress address;
        if (!address.setAddress(entry)) return entry;
        clients << address.toString();
    }
    return clients;
}

OscSettings OscSettings::Read(const Platform::ISettingsStore& store) {
    OscSettings settings;
    settings.Enabled = ReadBool(store, KEY_ENABLED, false);
    settings.AllowLan = ReadBool(store, KEY_ALLOW_LAN, false);
    if (const auto port = store.Get(KEY_PORT)) {
        bool ok = false;
        const int value = port->toString().toInt(&ok);
        // The range test catches numbers that convert but are no usable port: 70000 or 0 leaves
        // the default 9000 in place.
        if (ok && value >= 1 && value <= 65535) settings.Port = value;
    }
    if (const auto clients = store.Get(KEY_ALLOWED_CLIENTS)) {
        // A store may return a real list or the joined string; both are brought to one
        // comma-separated text.
        const QString text = clients->typeId() == QMetaType::QStringList
                                 ? clients->toStringList().join(u',')
                                 : clients->toString();
        // One bad entry drops only itself: the others stay allowed.
        for (const QString& entry : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (const auto parsed = ParseClients(entry);
                std::holds_alternative<QStringList>(parsed)) {
                settings.AllowedClients << std::get<QStringList>(parsed);
            }
        }
    }
    return settings;
}

void OscSettings::Write(Platform::ISettingsStore& store) const {
    store.Set(KEY_ENABLED, Enabled);
    store.Set(KEY_PORT, Port);
    store.Set(KEY_ALLOW_LAN, AllowLan);
    store.Set(KEY_ALLOWED_CLIENTS, AllowedClients.join(u','));
}

}  // namespace KelmControl::Services
