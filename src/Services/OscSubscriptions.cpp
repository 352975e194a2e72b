#include "Services/OscSubscriptions.h"

namespace KelmControl::Services {

int OscSubscriptions::CountOf(const QString& address) const {
    int count = 0;
    for (const auto& [key, entry] : m_expiry) {
        if (key.first == address) ++count;
    }
    return count;
}

OscSubscriptions::EResult OscSubscriptions::Subscribe(const OscTarget& client, qint64 now) {
    const Key key = KeyOf(client);
    if (const auto it = m_expiry.find(key); it != m_expiry.end()) {
        it->second.second = now + m_lifetimeMs;
        return EResult::Renewed;
    }
    if (CountOf(key.first) >= MAX_PER_ADDRESS) return EResult::AddressFull;
    if (static_cast<int>(m_expiry.size()) >= MAX_TOTAL) return EResult::AllFull;
    m_expiry.emplace(key, std::make_pair(client, now + m_lifetimeMs));
    return EResult::Added;
}

void OscSubscriptions::Unsubscribe(const QHostAddress& address, quint16 port) {
    const QString text = address.toString();
    for (auto it = m_expiry.begin(); it != m_expiry.end();) {
        if (it->first.first == text && (port == 0 || it->first.second == port)) {
            it = m_expiry.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<OscTarget> OscSubscriptions::Expire(qint64 now) {
    std::vector<OscTarget> dropped;
    for (auto it = m_expiry.begin(); it != m_expiry.end();) {
        if (it->second.second <= now) {
            dropped.push_back(it->second.first);
            it = m_expiry.erase(it);
        } else {
            ++it;
        }
    }
    return dropped;
}

std::vector<OscTarget> OscSubscriptions::All() const {
    std::vector<OscTarget> all;
    all.reserve(m_expiry.size());
    for (const auto& [key, entry] : m_expiry) all.push_back(entry.first);
    return all;
}

bool OscSubscriptions::HasAddress(const QHostAddress& address) const {
    return CountOf(address.toString()) > 0;
}

}  // namespace KelmControl::Services
