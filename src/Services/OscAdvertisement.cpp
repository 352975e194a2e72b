#include "Services/OscAdvertisement.h"

#include <QSysInfo>

#include "Services/LocalServiceInstance.h"

namespace KelmControl::Services {

OscAdvertisement::OscAdvertisement() = default;
OscAdvertisement::~OscAdvertisement() = default;

std::optional<Platform::DnssdServiceInstance> OscAdvertisement::Instance(quint16 port) {
    const auto address = FirstLanAddress();
    if (!address) return std::nullopt;
    return LocalServiceInstance(QStringLiteral("OSC"), QStringLiteral("kelm-osc"), SERVICE_TYPE,
                                port, QSysInfo::machineHostName(), *address);
}

void OscAdvertisement::Announce(quint16 port) {
    auto instance = Instance(port);
    if (!instance) return;
    if (!m_publisher) m_publisher = std::make_unique<Platform::DnssdPublisher>();
    m_publisher->Publish(std::move(*instance));
}

void OscAdvertisement::Withdraw() {
    if (m_publisher) m_publisher->Withdraw();
}

QString OscAdvertisement::AnnouncedName() const {
    return m_publisher ? m_publisher->PublishedName() : QString();
}

}  // namespace KelmControl::Services
