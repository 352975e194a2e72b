#include "Services/LocalServiceInstance.h"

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

// At most MAX_LABEL bytes of UTF-8, never cutting a character.
QString CutToLabel(const QString& text) {
    QString cut = text;
    while (cut.toUtf8().size() > MAX_LABEL) cut.chop(1);
    if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
    return cut;
}

}  // namespace

Platform::DnssdServiceInstance LocalServiceInstance(const QString& what, const QString& hostSuffix,
                                                   const QString& serviceType, quint16 port,
                                                   const QString& machine, const QString& address,
                                                   QStringList texts) {
    Platform::DnssdServiceInstance instance;
    instance.InstanceName =
        CutToLabel(QLatin1String(Platform::PackageVersion::DisplayName) + u' ' + what +
                   QStringLiteral(" on ") + machine);
    instance.ServiceType = serviceType;
    // The suffix is kept: it tells this service's host name from the others'.
    instance.HostName = (Label(machine) + u'-' + hostSuffix).right(MAX_LABEL);
    instance.Ipv4Address = address;
    instance.Port = port;
    instance.TextRecords = std::move(texts);
    return instance;
}

std::optional<QString> FirstLanAddress() {
    QString fallback;
    for (const auto& interface : Platform::ListNetworkInterfaces()) {
        if (interface.loopback || !interface.up || interface.ipv4.isEmpty()) continue;
        if (interface.running) return interface.ipv4.first();
        if (fallback.isEmpty()) fallback = interface.ipv4.first();
    }
    if (fallback.isEmpty()) return std::nullopt;
    return fallback;
}

}  // namespace KelmControl::Services
