#pragma once

#include <QHostAddress>
#include <map>
#include <vector>

#include "Services/OscSettings.h"

namespace KelmControl::Services {

// The clients that asked for feedback, each until it stops renewing: a
// subscription lasts `lifetime` from its last subscribe. Capped per client
// address and in all, so that no client can make the service send to more
// ports than that. Times are milliseconds of one monotonic clock.
class OscSubscriptions {
public:
    static constexpr int MAX_PER_ADDRESS = 4;
    static constexpr int MAX_TOTAL = 32;

    enum class EResult { Added, Renewed, AddressFull, AllFull };

    explicit OscSubscriptions(qint64 lifetimeMs) : m_lifetimeMs(lifetimeMs) {}

    EResult Subscribe(const OscTarget& client, qint64 now);
    // One port of the address, or every port of it when `port` is 0.
    void Unsubscribe(const QHostAddress& address, quint16 port);
    // Drops the subscriptions not renewed in time; those dropped.
    std::vector<OscTarget> Expire(qint64 now);
    void Clear() { m_expiry.clear(); }

    std::vector<OscTarget> All() const;
    bool IsEmpty() const { return m_expiry.empty(); }
    bool HasAddress(const QHostAddress& address) const;
    qint64 LifetimeMs() const { return m_lifetimeMs; }

private:
    using Key = std::pair<QString, quint16>;
    static Key KeyOf(const OscTarget& client) { return {client.Address.toString(), client.Port}; }
    int CountOf(const QString& address) const;

    qint64 m_lifetimeMs;
    // By address text and port: the client and when it expires.
    std::map<Key, std::pair<OscTarget, qint64>> m_expiry;
};

}  // namespace KelmControl::Services
