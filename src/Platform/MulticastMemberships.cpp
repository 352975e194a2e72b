/*
 * Keeps one socket's multicast memberships in line with the interface list that the caller passes
 * in. Update compares the wanted interface indexes with the joined ones, leaves first, then joins,
 * and records an interface as joined only once the socket call has returned. Standard exceptions
 * from the socket are logged and do not stop the pass.
 */
#include "Platform/MulticastMemberships.h"

#include <QtGlobal>
#include <exception>

#include "Platform/DatagramSocket.h"

namespace KelmControl::Platform {

MulticastMemberships::MulticastMemberships(DatagramSocket& socket, HostName group,
                                           QStringList chosen)
    : m_socket(socket), m_group(std::move(group)), m_chosen(std::move(chosen)) {}

// An empty choice admits every interface that passes CanJoinMulticast; a chosen name must pass
// that test too.
bool MulticastMemberships::IsWanted(const NetworkInterface& interface) const {
    return CanJoinMulticast(interface) && (m_chosen.isEmpty() || m_chosen.contains(interface.name));
}

// With 2 and 3 joined and 3 and 5 wanted, this leaves 2, keeps 3, joins 5 and returns true.
bool MulticastMemberships::Update(const std::vector<NetworkInterface>& interfaces) {
    bool changed = false;
    std::set<int> wanted;
    for (const auto& interface : interfaces) {
        if (IsWanted(interface)) wanted.insert(interface.index);
    }
    for (auto it = m_joined.begin(); it != m_joined.end();) {
        if (wanted.count(it->first) != 0) {
            ++it;
            continue;
        }
        try {
            m_socket.LeaveMulticastGroup(m_group, it->first);
        } catch (const std::exception& error) {
            // The membership goes with the socket at the latest.
            qWarning("Leaving %s on %s: %s", qUtf8Printable(m_group.DisplayName()),
                     qUtf8Printable(it->second), error.what());
        }
        // Dropped even when leaving threw, so an interface that comes back is joined anew.
        it = m_joined.erase(it);
        changed = true;
    }
    for (const auto& interface : interfaces) {
        if (!IsWanted(interface)) continue;
        const auto joined = m_joined.find(interface.index);
        if (joined != m_joined.end()) {
            // Matched by index, so a renamed interface only gets its name refreshed and does not
            // count as a change.
            joined->second = interface.name;
            continue;
        }
        try {
            m_socket.JoinMulticastGroup(m_group, interface.index);
            m_joined.emplace(interface.index, interface.name);
            // Forgets an earlier refusal, so that a later one is warned about again.
            m_refused.erase(interface.index);
            changed = true;
        } catch (const std::exception& error) {
            // Once, not at every update.
            if (m_refused.insert(interface.index).second) {
                qWarning("Joining %s on %s: %s", qUtf8Printable(m_group.DisplayName()),
                         qUtf8Printable(interface.name), error.what());
            }
        }
    }
    return changed;
}

QStringList MulticastMemberships::JoinedNames() const {
    QStringList names;
    for (const auto& [index, name] : m_joined) names.append(name);
    return names;
}

}  // namespace KelmControl::Platform
