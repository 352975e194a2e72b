#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "Platform/DnssdPublisher.h"

namespace KelmControl::Services {

// Announces the API by DNS-SD while it serves the LAN: the web page as
// _http._tcp (TXT "path=/") for a tablet's browser, the API itself as
// _kelmcontrol._tcp (TXT "path=/api/v1") for controllers; goodbyes when it
// stops. The publishers and their threads exist only once something is announced.
class ApiAdvertisement {
public:
    static inline const QString WEB_TYPE = QStringLiteral("_http._tcp");
    static inline const QString API_TYPE = QStringLiteral("_kelmcontrol._tcp");

    ApiAdvertisement();
    ~ApiAdvertisement();
    ApiAdvertisement(const ApiAdvertisement&) = delete;
    ApiAdvertisement& operator=(const ApiAdvertisement&) = delete;

    // The web page's instance and the API's, for a port on `machine` at `address`.
    static QList<Platform::DnssdServiceInstance> Instances(quint16 port, const QString& machine,
                                                           const QString& address);

    // Nothing is announced on a machine without a LAN address.
    void Announce(quint16 port);
    void Withdraw();

private:
    std::unique_ptr<Platform::DnssdPublisher> m_web;
    std::unique_ptr<Platform::DnssdPublisher> m_api;
};

}  // namespace KelmControl::Services
