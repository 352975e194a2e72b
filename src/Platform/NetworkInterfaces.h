#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace KelmControl::Platform {

// One network interface of this machine as the system reports it now.
struct NetworkInterface {
    QString name;            // e.g. "enp3s0"; what the operator's choice is kept by
    int index = 0;           // the system's interface index
    QStringList ipv4;        // its IPv4 addresses, dotted decimal
    bool up = false;         // administratively up
    bool running = false;    // up with a carrier
    bool multicast = false;  // can send and receive multicast
    bool loopback = false;
};

// Every interface of the machine (also those that are down or have no IPv4
// address), ordered by index. Asks the kernel, does not block; empty when it
// refuses.
std::vector<NetworkInterface> ListNetworkInterfaces();

// Whether the transport can join a group on it: up, multicast-capable, with
// an IPv4 address.
bool CanJoinMulticast(const NetworkInterface& interface);

}  // namespace KelmControl::Platform
