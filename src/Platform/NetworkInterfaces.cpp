/*
 * Builds one entry per network link from getifaddrs, which can report a link several times: for
 * its packet entry and for each address. Packet entries supply index and flags, IPv4 entries add
 * addresses, and Entry merges both by link name in whatever order they come. CanJoinMulticast then
 * judges a finished entry.
 */
#include "Platform/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

#include <algorithm>
#include <cstring>

#include "Platform/HostName.h"

namespace KelmControl::Platform {

namespace {

// An address label such as "eth0:1" belongs to the link "eth0".
QString LinkName(const char* name) {
    const QString text = QString::fromLocal8Bit(name);
    const qsizetype colon = text.indexOf(u':');
    return colon < 0 ? text : text.left(colon);
}

// Finds the entry by name or appends a blank one. The reference holds only until the next call,
// which may grow the vector and move its entries.
NetworkInterface& Entry(std::vector<NetworkInterface>& list, const QString& name) {
    for (auto& entry : list) {
        if (entry.name == name) return entry;
    }
    list.push_back(NetworkInterface{});
    list.back().name = name;
    return list.back();
}

}  // namespace

std::vector<NetworkInterface> ListNetworkInterfaces() {
    std::vector<NetworkInterface> list;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return list;
    for (const ifaddrs* it = all; it; it = it->ifa_next) {
        if (!it->ifa_name) continue;
        if (!it->ifa_addr) {
            // Makes the link known even without an address; its flags stay false unless a packet
            // entry sets them.
            Entry(list, LinkName(it->ifa_name));
            continue;
        }
        if (it->ifa_addr->sa_family == AF_PACKET) {
            // One per link, with its flags and index, also for links without addresses.
            NetworkInterface& entry = Entry(list, LinkName(it->ifa_name));
            sockaddr_ll link{};
            // Copied out because ifa_addr is typed as a generic sockaddr.
            std::memcpy(&link, it->ifa_addr, sizeof link);
            entry.index = link.sll_ifindex;
            entry.up = (it->ifa_flags & IFF_UP) != 0;
            entry.running = (it->ifa_flags & IFF_RUNNING) != 0;
            entry.multicast = (it->ifa_flags & IFF_MULTICAST) != 0;
            entry.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        } else if (it->ifa_addr->sa_family == AF_INET) {
            sockaddr_in address{};
            std::memcpy(&address, it->ifa_addr, sizeof address);
            NetworkInterface& entry = Entry(list, LinkName(it->ifa_name));
            entry.ipv4.append(FormatIpv4(ntohl(address.sin_addr.s_addr)));
        }
    }
    ::freeifaddrs(all);
    // A link whose packet entry was missing still has an index by name.
    for (auto& entry : list) {
        if (entry.index == 0) {
            // Gives 0 when the name is unknown; such an entry sorts first and CanJoinMulticast
            // rejects it.
            entry.index = static_cast<int>(::if_nametoindex(entry.name.toLocal8Bit().constData()));
        }
    }
    std::sort(list.begin(), list.end(), [](const NetworkInterface& a, const NetworkInterface& b) {
        return a.index < b.index;
    });
    return list;
}

bool CanJoinMulticast(const NetworkInterface& interface) {
    return interface.index > 0 && interface.up && interface.multicast && !interface.ipv4.isEmpty();
}

}  // namespace KelmControl::Platform
