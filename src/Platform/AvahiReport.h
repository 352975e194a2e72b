#pragma once

#include <avahi-common/address.h>
#include <avahi-common/strlst.h>

#include <QString>
#include <cstdint>

#include "Platform/DeviceWatcher.h"

namespace KelmControl::Platform {

// Property names of a DNS-SD report.
struct DnssdProperty {
    static inline const QString HostName = QStringLiteral("System.Devices.Dnssd.HostName");
    static inline const QString InstanceName = QStringLiteral("System.Devices.Dnssd.InstanceName");
    static inline const QString ServiceName = QStringLiteral("System.Devices.Dnssd.ServiceName");
    static inline const QString IpAddress = QStringLiteral("System.Devices.IpAddress");
    static inline const QString PortNumber = QStringLiteral("System.Devices.Dnssd.PortNumber");
    static inline const QString TextAttributes =
        QStringLiteral("System.Devices.Dnssd.TextAttributes");
};

// The id of one browse result: a service instance as seen on one interface
// and protocol. Distinct instances always get distinct ids.
QString MakeDnssdInstanceId(int interfaceIndex, int protocol, const char* name, const char* type,
                            const char* domain);

// How a resolver's TXT list relates to the order on the wire: avahi-core
// keeps it last string first, avahi-client hands it over in wire order.
enum class TextListOrder { WireOrder, Reversed };

// The property set of one resolved service instance, text attributes in wire order.
DevicePropertySet MakeDnssdProperties(const char* name, const char* type, const char* hostName,
                                      const AvahiAddress* address, std::uint16_t port,
                                      const AvahiStringList* text, TextListOrder order);

}  // namespace KelmControl::Platform
