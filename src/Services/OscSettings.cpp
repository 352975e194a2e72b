#include "Services/OscSettings.h"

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

// An address as "a.b.c.d", a subnet as "a.b.c.d/n"; empty when it is neither.
QString CanonicalClient(const QString& entry) {
    if (entry.contains(u'/')) {
        const auto subnet = QHostAddress::parseSubnet(entry);
        if (subnet.first.isNull()) return {};
        return subnet.first.toString() + u'/' + QString::number(subnet.second);
    }
    QHostAddress address;
    if (!address.setAddress(entry)) return {};
    return address.toString();
}


}  // namespace

std::variant<QStringList, QString> OscSettings::ParseClients(const QString& text) {
    QStringList clients;
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString& entry : text.split(separators, Qt::SkipEmptyParts)) {
        const QString canonical = CanonicalClient(entry);
        if (canonical.isEmpty()) return entry;
        clients << canonical;
    }
    return clients;
}

std::optional<std::optional<OscTarget>> OscSettings::ParseTarget(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::optional<OscTarget>{};
    const qsizetype colon = trimmed.lastIndexOf(u':');
    if (colon <= 0) return std::nullopt;
    QString host = trimmed.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
    } else if (host.contains(u':')) {
        return std::nullopt;  // IPv6 without brackets: where the port starts is unclear
    }
    bool ok = false;
    const int port = trimmed.mid(colon + 1).toInt(&ok);
    QHostAddress address;
    if (!ok || port < 1 || port > 65535 || !address.setAddress(host)) return std::nullopt;
    // The service's socket is IPv4.
    if (address.protocol() != QAbstractSocket::IPv4Protocol) return std::nullopt;
    return std::optional<OscTarget>{OscTarget{address, static_cast<quint16>(port)}};
}

QString OscSettings::TargetText(const std::optional<OscTarget>& target) {
    if (!target) return {};
    const QString host = target->Address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + target->Address.toString() + u']'
                             : target->Address.toString();
    return host + u':' + QString::number(target->Port);
}

bool OscSettings::Admits(const QHostAddress& sender) const {
    return Admits(sender, AllowLan, AllowedSubnets());
}

std::vector<OscSettings::Subnet> OscSettings::AllowedSubnets() const {
    std::vector<Subnet> subnets;
    for (const QString& entry : AllowedClients) {
        if (entry.contains(u'/')) {
            subnets.push_back(QHostAddress::parseSubnet(entry));
        } else {
            const QHostAddress address(entry);
            subnets.emplace_back(address,
                                 address.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32);
        }
    }
    return subnets;
}

bool OscSettings::Admits(const QHostAddress& sender, bool allowLan,
                         const std::vector<Subnet>& subnets) {
    if (sender.isLoopback()) return true;
    if (!allowLan) return false;
    // An IPv4 sender may come as ::ffff:a.b.c.d.
    bool isV4 = false;
    const quint32 v4 = sender.toIPv4Address(&isV4);
    const QHostAddress plain = isV4 ? QHostAddress(v4) : sender;
    for (const Subnet& subnet : subnets) {
        if (plain.isInSubnet(subnet)) return true;
    }
    return false;
}

OscSettings OscSettings::Read(const Platform::ISettingsStore& store) {
    OscSettings settings;
    settings.Enabled = ReadBool(store, KEY_ENABLED, false);
    settings.AllowLan = ReadBool(store, KEY_ALLOW_LAN, false);
    if (const auto port = store.Get(KEY_PORT)) {
        bool ok = false;
        const int value = port->toString().toInt(&ok);
        if (ok && value >= 1 && value <= 65535) settings.Port = value;
    }
    if (const auto clients = store.Get(KEY_ALLOWED_CLIENTS)) {
        const QString text = clients->typeId() == QMetaType::QStringList
                                 ? clients->toStringList().join(u',')
                                 : clients->toString();
        // A bad entry admits nobody; it is kept to say why.
        static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
        for (const QString& entry : text.split(separators, Qt::SkipEmptyParts)) {
            const QString canonical = CanonicalClient(entry);
            if (canonical.isEmpty()) {
                settings.RefusedClients << entry;
            } else {
                settings.AllowedClients << canonical;
            }
        }
    }
    if (const auto target = store.Get(KEY_FEEDBACK_TARGET)) {
        if (const auto parsed = ParseTarget(target->toString())) settings.FeedbackTarget = *parsed;
    }
    if (const auto seconds = store.Get(KEY_SUBSCRIPTION_SECONDS)) {
        bool ok = false;
        const int value = seconds->toString().toInt(&ok);
        if (ok && value >= MIN_SUBSCRIPTION_SECONDS && value <= MAX_SUBSCRIPTION_SECONDS) {
            settings.SubscriptionSeconds = value;
        }
    }
    return settings;
}

void OscSettings::Write(Platform::ISettingsStore& store) const {
    store.Set(KEY_ENABLED, Enabled);
    store.Set(KEY_PORT, Port);
    store.Set(KEY_ALLOW_LAN, AllowLan);
    store.Set(KEY_ALLOWED_CLIENTS, (AllowedClients + RefusedClients).join(u','));
    store.Set(KEY_FEEDBACK_TARGET, TargetText(FeedbackTarget));
    store.Set(KEY_SUBSCRIPTION_SECONDS, SubscriptionSeconds);
}

}  // namespace KelmControl::Services
