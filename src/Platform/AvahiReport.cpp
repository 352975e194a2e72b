/*
 * Turns the raw C values of Avahi's callbacks into Qt ones: an id string for a browse result and a
 * property set for a resolved instance. Neither function keeps state, and null strings become
 * empty ones.
 */
#include "Platform/AvahiReport.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <algorithm>

namespace KelmControl::Platform {

QString MakeDnssdInstanceId(int interfaceIndex, int protocol, const char* name, const char* type,
                            const char* domain) {
    // Built in one step from the raw bytes, percent-encoded: a name holding
    // "%5" or bytes that are not UTF-8 cannot turn into another name's id.
    const auto encoded = [](const char* text) {
        return QString::fromLatin1(QByteArray(text ? text : "").toPercentEncoding());
    };
    // Name "Lamp 1", type "_http._tcp" and domain "local" on interface 2, protocol 0 give
    // "Lamp%201._http._tcp.local#2/0". A "#" or "/" inside a name is encoded, so the ones added
    // here stay unmistakable.
    return encoded(name) + u'.' + encoded(type) + u'.' + encoded(domain) + u'#' +
           QString::number(interfaceIndex) + u'/' + QString::number(protocol);
}

DevicePropertySet MakeDnssdProperties(const char* name, const char* type, const char* hostName,
                                      const AvahiAddress* address, std::uint16_t port,
                                      const AvahiStringList* text, TextListOrder order) {
    QStringList addresses;
    // Without an address, or when it cannot be printed, the list stays empty instead of holding an
    // empty string.
    if (address) {
        char buffer[AVAHI_ADDRESS_STR_MAX] = {};
        if (avahi_address_snprint(buffer, sizeof buffer, address)) {
            addresses.append(QString::fromUtf8(buffer));
        }
    }
    QStringList attributes;
    for (const AvahiStringList* item = text; item; item = item->next) {
        // TXT strings carry their own size and may hold zero bytes, so the length comes from the
        // item.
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
