#include "Services/ApiAdvertisement.h"

#include <QSysInfo>

#include "Services/LocalServiceInstance.h"

namespace KelmControl::Services {

ApiAdvertisement::ApiAdvertisement() = default;
ApiAdvertisement::~ApiAdvertisement() = default;

QList<Platform::DnssdServiceInstance> ApiAdvertisement::Instances(quint16 port,
                                                                  const QString& machine,
                                                                  const QString& address) {
    // Host names of their own: each publisher owns the address record it announces.
    return {LocalServiceInstance(QStringLiteral("remote"), QStringLiteral("kelm-web"), WEB_TYPE,
                                 port, machine, address, {QStringLiteral("path=/")}),
            LocalServiceInstance(QStringLiteral("API"), QStringLiteral("kelm-api"), API_TYPE, port,
                                 machine, address, {QStringLiteral("path=/api/v1")})};
}

void ApiAdvertisement::Announce(quint16 port) {
    const auto address = FirstLanAddress();
    if (!address) return;
    auto instances = Instances(port, QSysInfo::machineHostName(), *address);
    if (!m_web) m_web = std::make_unique<Platform::DnssdPublisher>();
    if (!m_api) m_api = std::make_unique<Platform::DnssdPublisher>();
    m_web->Publish(std::move(instances[0]));
    m_api->Publish(std::move(instances[1]));
}

void ApiAdvertisement::Withdraw() {
    if (m_web) m_web->Withdraw();
    if (m_api) m_api->Withdraw();
}

}  // namespace KelmControl::Services
