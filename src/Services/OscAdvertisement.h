#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "Platform/DnssdPublisher.h"

namespace KelmControl::Services {

// Announces the OSC service by DNS-SD (_osc._udp) while it listens on the
// LAN, so that control surfaces that browse find it; a goodbye when it
// stops. The publisher and its thread exist only once something is announced.
class OscAdvertisement {
public:
    static inline const QString SERVICE_TYPE = QStringLiteral("_osc._udp");

    OscAdvertisement();
    ~OscAdvertisement();
    OscAdvertisement(const OscAdvertisement&) = delete;
    OscAdvertisement& operator=(const OscAdvertisement&) = delete;

    // What is announced for a port on this machine: "KelmControl OSC on
    // <host>" on a host name of its own with the first IPv4 address of an
    // interface that is up; none when the machine has no such address.
    static std::optional<Platform::DnssdServiceInstance> Instance(quint16 port);

    void Announce(quint16 port);
    void Withdraw();
    // The name in use once announced (another instance of the name on the
    // network makes it "... #2"); empty before.
    QString AnnouncedName() const;

private:
    std::unique_ptr<Platform::DnssdPublisher> m_publisher;
};

}  // namespace KelmControl::Services
