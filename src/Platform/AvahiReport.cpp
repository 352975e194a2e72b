#include "Platform/AvahiReport.h"

#include <QStringList>
#include <QVariant>
#include <algorithm>

namespace KelmControl::Platform {

QString MakeDnssdInstanceId(int interfaceIndex, int protocol, const char* name, const char* type,
                            const char* domain) {
    return QStringLiteral("%1.%2.%3#%4/%5")
        .arg(QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain))
        .arg(interfaceIndex)
        .arg(protocol);
}

DevicePropertySet MakeDnssdProperties(const char* name, const char* type, const char* hostName,
                                      const AvahiAddress* address, std::uint16_t port,
                                      const AvahiStringList* text, TextListOrder order) {
    QStringList addresses;
    if (address) {
        char buffer[AVAHI_ADDRESS_STR_MAX] = {};
        if (avahi_address_snprint(buffer, sizeof buffer, address)) {
            addresses.append(QString::fromUtf8(buffer));
        }
    }
    QStringList attributes;
    for (const AvahiStringList* item = text; item; item = item->next) {
        attributes.append(QString::fromUtf8(reinterpret_cast<const char*>(item->text),
                                            static_cast<qsizetype>(item->size)));
    }
    if (order == TextListOrder::Reversed) std::reverse(attributes.begin(), attributes.end());
    return {
        {DnssdProperty::HostName, QString::fromUtf8(hostName ? hostName : "")},
        {DnssdProperty::InstanceName, QString::fromUtf8(name ? name : "")},
        {DnssdProperty::ServiceName, QString::fromUtf8(type ? type : "")},
        {DnssdProperty::IpAddress, addresses},
        {DnssdProperty::PortNumber, QVariant::fromValue<quint16>(port)},
        {DnssdProperty::TextAttributes, attributes},
    };
}

}  // namespace KelmControl::Platform
