#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <vector>

#include "Platform/HostName.h"
#include "Platform/NetworkInterfaces.h"

namespace KelmControl::Platform {

class DatagramSocket;

// The memberships of one socket in one group: one per interface that can
// join it (up, multicast-capable, with an IPv4 address) and that the operator
// chose, by name (no names: every such interface). Kept in step with the
// machine's interfaces without touching the socket otherwise, so datagrams on
// interfaces that stay are never interrupted.
class MulticastMemberships {
public:
    // Joins nothing yet. The socket must outlive this object.
    MulticastMemberships(DatagramSocket& socket, HostName group, QStringList chosen);

    // Joins every wanted interface not yet joined, leaves the joined ones that
    // are gone or no longer wanted. A join the system refuses is tried again
    // at the next update. True when the joined set changed.
    bool Update(const std::vector<NetworkInterface>& interfaces);
    // The names of the joined interfaces, in index order.
    QStringList JoinedNames() const;
    const HostName& Group() const { return m_group; }

private:
    bool IsWanted(const NetworkInterface& interface) const;

    DatagramSocket& m_socket;
    HostName m_group;
    QStringList m_chosen;
    std::map<int, QString> m_joined;  // by interface index
    std::set<int> m_refused;          // joins the system refused, warned about once
};

}  // namespace KelmControl::Platform
