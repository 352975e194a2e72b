#pragma once

#include <QString>
#include <QStringList>

namespace KelmControl::Testing {

// Moves the calling thread, and every thread it starts from then on, into a
// network namespace of its own with only loopback, up and marked for
// multicast, so that joins and sends never leave the machine. Needs root.
// Returns why it could not, or an empty text.
QString EnterUdpPrivateNetwork();

// Adds or removes the route 224.0.0.0/4 over loopback in the current
// namespace; without it a join fails as on a host without a default route.
// Returns why it could not, or an empty text.
QString SetUdpMulticastRoute(bool present);

// Keeps the test's sockets off the system's proxy settings, then enters a
// private network with groups routed over loopback. Returns why multicast
// cases cannot run, or an empty text.
QString EnterUdpTestNetwork();

// Runs `ip` with the arguments in the current namespace; why it failed, or an empty text.
QString RunIp(const QStringList& arguments);

// The groups this namespace's kernel holds memberships of on the interface,
// dotted decimal (from /proc/self/net/igmp).
QStringList IgmpGroupsOn(const QString& interfaceName);

}  // namespace KelmControl::Testing
