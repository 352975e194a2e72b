#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>
#include <vector>

#include "Platform/SettingsStore.h"

namespace KelmControl::Services {

// Where OSC feedback goes besides the subscribers.
struct OscTarget {
    QHostAddress Address;
    quint16 Port = 0;
    friend bool operator==(const OscTarget&, const OscTarget&) = default;
};

// The OSC service's persisted settings. Off by default; bound to 127.0.0.1
// unless the LAN is allowed, and then accepting only the listed clients:
// an empty list, or one with no usable entry, admits nobody but this
// computer. Host names are refused, not resolved: a name answered by DNS or
// mDNS on the LAN can be claimed by any host there.
struct OscSettings {
    static inline const QString KEY_ENABLED = QStringLiteral("oscEnabled");
    static inline const QString KEY_PORT = QStringLiteral("oscPort");
    static inline const QString KEY_ALLOW_LAN = QStringLiteral("oscAllowLan");
    static inline const QString KEY_ALLOWED_CLIENTS = QStringLiteral("oscAllowedClients");
    static inline const QString KEY_FEEDBACK_TARGET = QStringLiteral("oscFeedbackTarget");
    static inline const QString KEY_SUBSCRIPTION_SECONDS = QStringLiteral("oscSubscriptionSeconds");
    static constexpr int DEFAULT_PORT = 9000;
    static constexpr int DEFAULT_SUBSCRIPTION_SECONDS = 60;
    static constexpr int MIN_SUBSCRIPTION_SECONDS = 2;
    static constexpr int MAX_SUBSCRIPTION_SECONDS = 3600;

    bool Enabled = false;
    int Port = DEFAULT_PORT;
    bool AllowLan = false;
    // Addresses and subnets ("10.0.0.0/24") in their canonical text.
    QStringList AllowedClients;
    // Stored entries that are neither, as stored; they admit nobody.
    QStringList RefusedClients;
    // Feedback to this address and port as well; none when absent.
    std::optional<OscTarget> FeedbackTarget;
    // A subscription not renewed within this time is dropped.
    int SubscriptionSeconds = DEFAULT_SUBSCRIPTION_SECONDS;

    // Values that are missing or bad read as their defaults.
    static OscSettings Read(const Platform::ISettingsStore& store);
    void Write(Platform::ISettingsStore& store) const;

    // Whether a datagram from `sender` is served: this computer always, other
    // computers only with the LAN allowed and when an entry lists them.
    bool Admits(const QHostAddress& sender) const;
    // The allowed clients as subnets (an address is a subnet of one), parsed
    // once for a service that checks every datagram.
    using Subnet = std::pair<QHostAddress, int>;
    std::vector<Subnet> AllowedSubnets() const;
    static bool Admits(const QHostAddress& sender, bool allowLan,
                       const std::vector<Subnet>& subnets);
    // The LAN is allowed, but no entry admits anyone on it.
    bool AdmitsNobodyFromLan() const { return AllowLan && AllowedClients.isEmpty(); }

    // A list of addresses and subnets separated by commas or spaces; their
    // canonical texts, or the first entry that is neither.
    static std::variant<QStringList, QString> ParseClients(const QString& text);
    // "address:port" of an IPv4 address; empty text: none. Absent when bad.
    static std::optional<std::optional<OscTarget>> ParseTarget(const QString& text);
    static QString TargetText(const std::optional<OscTarget>& target);
};

}  // namespace KelmControl::Services
