#include "ApiRig.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoroTask>
#include <cstdio>
#include <cstdlib>

#include "Common/Defs.h"
#include "Platform/HostName.h"
#include "Services/UnitRegistry.h"

namespace KelmBench {

using namespace KelmControl;

ApiRig::ApiRig() : m_enginePort(FreeUdpPort()) {
    UseMemorySettings();
    auto discovery = std::make_unique<LoopbackDiscovery>();
    m_discovery = discovery.get();
    const std::uint16_t port = m_enginePort;
    // The group only on loopback, so nothing leaves the machine.
    m_engine = std::make_unique<Services::Engine>(
        Services::EngineSettings{[port] {
                                     return Model::MulticastSettings{
                                         Platform::HostName(QStringLiteral("239.254.50.123")),
                                         QString::number(port),
                                         {QStringLiteral("lo")}};
                                 },
                                 {}},
        std::move(discovery));
    QCoro::waitFor(m_engine->Start());
}

ApiRig::~ApiRig() {
    m_api.reset();
    for (const auto& lease : m_leases) lease->Detach();
    m_leases.clear();
    QCoro::waitFor(m_engine->Stop());
}

QString ApiRig::Report(std::uint32_t address, std::uint16_t port) {
    const auto host = Platform::HostName::FromIpv4(address);
    const QString portText = QString::number(port);
    auto attributes = std::make_shared<Model::AttributeMap>();
    attributes->insert(QStringLiteral("vid"), Common::Defs::QmVendorId);
    attributes->insert(QStringLiteral("model"), Common::Defs::KelmModelId1);
    const QString name = QStringLiteral("Unit ") + host.DisplayName();
    auto record = std::make_shared<Model::DeviceDiscoveryInformation>(
        QStringLiteral("bench-unit.local"), name, QStringLiteral("_netaudio-cmc._udp"), host,
        portText, std::move(attributes));
    m_discovery->Report(record);
    return record->Id();
}

std::shared_ptr<Services::UnitLease> ApiRig::Lease(const QString& id) {
    auto lease = QCoro::waitFor(m_engine->Registry().Acquire(QStringLiteral("bench"), id));
    if (!lease) {
        std::fprintf(stderr, "bench: cannot open %s\n", qPrintable(id));
        std::exit(2);
    }
    m_leases.push_back(lease);
    return lease;
}

std::uint16_t ApiRig::StartApi() {
    m_api = std::make_unique<Services::ApiService>(
        *m_engine, [] { return QList<Services::ApiToken>{}; }, QString());
    Services::HttpSettings settings;
    settings.Enabled = true;
    settings.Port = FreeTcpPort();
    if (!m_api->Start(settings)) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(m_api->ListenFailure()));
        std::exit(2);
    }
    return m_api->Port();
}

std::uint16_t FreeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace KelmBench
