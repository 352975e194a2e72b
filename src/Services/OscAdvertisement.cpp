#include "Services/OscAdvertisement.h"

#include <QSysInfo>

#include "Platform/NetworkInterfaces.h"
#include "Platform/PackageVersion.h"

namespace KelmControl::Services {

namespace {

// DNS labels are at most 63 bytes.
constexpr qsizetype MAX_LABEL = 63;

// The machine's name as a DNS label: letters, digits and "-".
QString Label(const QString& name) {
    QString label;
    for (const QChar c : name.toLower()) {
        label += (c.isLetterOrNumber() && c.unicode() < 0x80) ? c : QChar(u'-');
    }
    return label.isEmpty() ? QStringLiteral("host") : label;
}

QString FirstAddress() {
    QString fallback;
    for (const auto& interface : Platform::ListNetworkInterfaces()) {
        if (interface.loopback || !interface.up || interface.ipv4.isEmpty()) continue;
        if (interface.running) return interface.ipv4.first();
        if (fallback.isEmpty()) fallback = interface.ipv4.first();
    }
    return fallback;
}

}  // namespace

OscAdvertisement::OscAdvertisement() = default;
OscAdvertisement::~OscAdvertisement() = default;

std::optional<Platform::DnssdServiceInstance> OscAdvertisement::Instance(quint16 port) {
    const QString address = FirstAddress();
    if (address.isEmpty()) return std::nullopt;
    const QString machine = QSysInfo::machineHostName();
    Platform::DnssdServiceInstance instance;
    instance.InstanceName = (QLatin1String(Platform::PackageVersion::DisplayName) +
                             QStringLiteral(" OSC on ") + machine)
                                .left(MAX_LABEL);
    instance.ServiceType = SERVICE_TYPE;
    instance.HostName = (Label(machine) + QStringLiteral("-kelm-osc")).right(MAX_LABEL);
    instance.Ipv4Address = address;
    instance.Port = port;
    return instance;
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
