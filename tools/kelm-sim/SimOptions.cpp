#include "SimOptions.h"

#include <QRegularExpression>
#include <optional>

#include "Common/Defs.h"
#include "Platform/DnssdBackendChoice.h"
#include "SimCommand.h"

namespace KelmControl::Tools {
namespace {

using Common::Defs;

// Filled by ParseEndpoint, which never returns one with port 0.
struct Endpoint {
    QHostAddress Address;
    quint16 Port = 0;
};

// Expects IPv4:PORT and gives nothing for anything else. Whether the address is multicast is left
// to the caller.
std::optional<Endpoint> ParseEndpoint(const QString& text) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // A missing colon gives -1 and an empty address gives 0; both are refused.
    if (colon <= 0) return std::nullopt;
    Endpoint endpoint;
    // setAddress also accepts IPv6 text, so the protocol has to be checked separately.
    if (!endpoint.Address.setAddress(text.left(colon)) ||
        endpoint.Address.protocol() != QAbstractSocket::IPv4Protocol) {
        return std::nullopt;
    }
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    // The range is checked before the narrowing below, where 65536 would wrap round to 0. An empty
    // port text already fails in toUInt.
    if (!ok || port == 0 || port > 65535) return std::nullopt;
    endpoint.Port = static_cast<quint16>(port);
    return endpoint;
}

// A DNS-SD host label made from the unit's name.
QString DefaultHostName(const QString& name) {
    QString host = name.toLower();
    // Works on the lower-case text, as the pattern would turn capital letters into hyphens too:
    // "Desk_A" becomes "desk-a", and the label "kelm-sim-desk-a".
    host.replace(QRegularExpression(QStringLiteral("[^a-z0-9-]")), QStringLiteral("-"));
    return QStringLiteral("kelm-sim-") + host;
}

// Packs MAJOR.MINOR into one word, major in the high byte: "1.2" gives 1 * 256 + 2 = 258. Exactly
// two parts are needed, so "1" and "1.2.3" are refused.
std::optional<std::uint16_t> ParseFirmware(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 2) return std::nullopt;
    bool okMajor = false;
    bool okMinor = false;
    const uint major = parts[0].toUInt(&okMajor);
    const uint minor = parts[1].toUInt(&okMinor);
    // With both parts limited to a byte, the minor number cannot spill into the major one.
    if (!okMajor || !okMinor || major > 255 || minor > 255) return std::nullopt;
    return static_cast<std::uint16_t>((major << 8) | minor);
}

// NAME@ADDRESS[,key=value...]
std::variant<SimUnitConfig, QString> ParseUnit(const QString& unitText,
                                               const SimUnitConfig& defaults) {
    // Commas separate attributes with no way to escape them, so no value can contain one.
    QStringList parts = unitText.split(QLatin1Char(','));
    // Split gives at least one part even for an empty text, so there is always a first one to
    // take.
    const QString head = parts.takeFirst();
    const qsizetype at = head.indexOf(QLatin1Char('@'));
    // Covers both a missing @ and an empty name in front of it.
    if (at <= 0) return QStringLiteral("unit '%1': expected NAME@ADDRESS").arg(unitText);
    // Brings along the group, the report endpoint, the interval and the vendor and model defaults,
    // which the attributes below may partly replace.
    SimUnitConfig unit = defaults;
    unit.Name = head.left(at);
    // The control input splits its lines at spaces, so a name with a space could never be
    // addressed there.
    if (unit.Name.contains(QLatin1Char(' '))) {
        return QStringLiteral("unit '%1': the name has no spaces (use instance=)").arg(unitText);
    }
    if (!unit.Address.setAddress(head.mid(at + 1)) ||
        unit.Address.protocol() != QAbstractSocket::IPv4Protocol) {
        return QStringLiteral("unit '%1': bad IPv4 address").arg(unitText);
    }
    // Both are derived from the name before the attributes are read, so that instance= and host=
    // can replace them.
    unit.InstanceName = unit.Name;
    unit.HostName = DefaultHostName(unit.Name);
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // A part without "=" is all key and has an empty value; the eq tests below tell "model"
        // from "model=".
        const QString key = eq < 0 ? part : part.left(eq);
        const QString value = eq < 0 ? QString() : part.mid(eq + 1);
        bool ok = true;
        // An empty instance or host name is refused, while vid=, mf= and model= may be empty as
        // long as the "=" is there.
        if (key == QLatin1String("instance") && !value.isEmpty()) {
            unit.InstanceName = value;
        } else if (key == QLatin1String("host") && !value.isEmpty()) {
            unit.HostName = value;
        } else if (key == QLatin1String("vid") && eq > 0) {
            // vid and mf write the same two fields, so if both are given the later one wins.
            unit.VendorKey = QStringLiteral("vid");
            unit.VendorId = value;
        } else if (key == QLatin1String("mf") && eq > 0) {
            unit.VendorKey = QStringLiteral("mf");
            unit.VendorId = value;
        } else if (key == QLatin1String("model") && eq > 0) {
            unit.Model = value;
        } else if (key == QLatin1String("underscores")) {
            unit.ModelUnderscores = value.toInt(&ok);
            // Text that is not a number clears ok in toInt; the range is 0 to 16, both included.
            ok = ok && unit.ModelUnderscores >= 0 && unit.ModelUnderscores <= 16;
        } else if (key == QLatin1String("firmware")) {
            const auto firmware = ParseFirmware(value);
            ok = firmware.has_value();
            if (ok) unit.FirmwareVersion = *firmware;
        } else if (key == QLatin1String("nopublish") && eq < 0) {
            // A bare word: "nopublish=1" does not match and is refused as a bad attribute.
            unit.Publish = false;
        } else {
            // Takes unknown keys and also known keys whose extra condition failed, such as
            // "instance=". A trailing comma ends here as well, because it leaves an empty part.
            ok = false;
        }
        if (!ok) return QStringLiteral("unit '%1': bad attribute '%2'").arg(unitText, part);
    }
    return unit;
}

}  // namespace

QString SimOptionsHelp() {
    return QStringLiteral(
               "Usage: kelm-sim [options] --unit NAME@ADDRESS[,key=value...] [--unit ...]\n"
               "\n"
               "Simulates Kelm units. Each unit binds UDP port 41161 on its own IPv4 address\n"
               "(which must be configured on this host), publishes a DNS-SD instance of\n"
               "_netaudio-cmc._udp with a host name of its own, answers GetInfo with an Info\n"
               "packet and GetStatus with a Status packet, adopts valid SetControl packets,\n"
               "and sends a status on its own at an interval, its meter level moving through\n"
               "all four LED thresholds.\n"
               "\n"
               "Options:\n"
               "  --unit UNIT            a unit; UNIT is NAME@ADDRESS followed by any of\n"
               "                           ,instance=TEXT   DNS-SD instance name (default NAME)\n"
               "                           ,host=LABEL      DNS-SD host name (default "
               "kelm-sim-NAME)\n"
               "                           ,vid=TEXT        vendor attribute (default %1)\n"
               "                           ,mf=TEXT         advertise \"mf\" instead of \"vid\"\n"
               "                           ,model=TEXT      model attribute (default %2)\n"
               "                           ,underscores=N   put N underscores before the model\n"
               "                           ,firmware=MAJ.MIN  version in Info (default 1.2)\n"
               "                           ,nopublish       no DNS-SD instance\n"
               "  --group IP:PORT        multicast group reported in Info and sent to\n"
               "                         (default %3:%4)\n"
               "  --report-to IP:PORT    send Status and Info packets to this unicast endpoint\n"
               "                         instead of the group (for use over loopback); repeat\n"
               "                         for several listeners\n"
               "  --interval MS          status interval, 0 for none (default 100)\n"
               "  --dnssd-backend MODE   auto (daemon if reachable, else embedded), daemon or\n"
               "                         embedded (default auto)\n"
               "  --no-control           do not read the control input\n"
               "  --one-responder        publish every unit through one DNS-SD stack of this\n"
               "                         process instead of one stack (and mDNS socket) per\n"
               "                         unit: for hundreds of units in one host\n"
               "  -h, --help             this text\n"
               "\n"
               "Output: one JSON line per datagram received, on standard output:\n"
               "  {\"unit\", \"sender\" (IP:PORT), \"command\" (null for a bad header), "
               "\"length\",\n"
               "   \"bytes\" (hex), \"valid\", \"timeMs\", and for SetControl and Status the\n"
               "   settings: \"inputType\", \"inputGain\", \"manualInputControl\",\n"
               "   \"programButtonMode\", \"programMutesTb\", \"programState\",\n"
               "   \"talkbackButtonMode\", \"talkbackMutesPgm\", \"talkbackState\",\n"
               "   \"feedbackPotLimited\", \"cuePotLimited\", \"meterLevel\"}\n"
               "\n")
               .arg(Defs::QmVendorId, Defs::KelmModelId1, Defs::DefaultMulticastIp,
                    Defs::DefaultMulticastPort) +
           SimCommandHelp();
}

std::variant<SimOptions, QString> ParseSimOptions(const QStringList& arguments) {
    QStringList units;
    QString group = Defs::DefaultMulticastIp + QLatin1Char(':') + Defs::DefaultMulticastPort;
    QStringList reportTo;
    QString interval = QStringLiteral("100");
    SimOptions options;
    QString backend = QStringLiteral("auto");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            SimOptions help;
            help.Help = true;
            return help;
        } else if (arg == QLatin1String("--no-control")) {
            options.ReadControlInput = false;
        } else if (arg == QLatin1String("--one-responder")) {
            options.OneResponder = true;
        } else if (!hasValue) {
            return QStringLiteral("unknown option or missing value: %1").arg(arg);
        } else if (arg == QLatin1String("--unit")) {
            units << arguments[++i];
        } else if (arg == QLatin1String("--group")) {
            group = arguments[++i];
        } else if (arg == QLatin1String("--report-to")) {
            reportTo << arguments[++i];
        } else if (arg == QLatin1String("--interval")) {
            interval = arguments[++i];
        } else if (arg == QLatin1String("--dnssd-backend")) {
            backend = arguments[++i];
        } else {
            return QStringLiteral("unknown option: %1").arg(arg);
        }
    }
    if (units.isEmpty()) return QStringLiteral("no --unit given (see --help)");
    const auto parsedBackend = Platform::ParseDnssdBackend(backend);
    if (!parsedBackend) return QStringLiteral("--dnssd-backend: auto, daemon or embedded");
    options.DnssdBackend = *parsedBackend;
    SimUnitConfig defaults;
    defaults.VendorKey = QStringLiteral("vid");
    defaults.VendorId = Defs::QmVendorId;
    defaults.Model = Defs::KelmModelId1;
    const auto groupEndpoint = ParseEndpoint(group);
    if (!groupEndpoint || !groupEndpoint->Address.isMulticast()) {
        return QStringLiteral("--group: expected a multicast IPv4 address and port");
    }
    defaults.Group = groupEndpoint->Address;
    defaults.GroupPort = groupEndpoint->Port;
    for (const QString& text : reportTo) {
        const auto endpoint = ParseEndpoint(text);
        if (!endpoint) return QStringLiteral("--report-to: expected IPv4 address and port");
        defaults.Reports.push_back({endpoint->Address, endpoint->Port});
    }
    if (defaults.Reports.empty())
        defaults.Reports.push_back({groupEndpoint->Address, groupEndpoint->Port});
    bool ok = false;
    const int intervalMs = interval.toInt(&ok);
    if (!ok || intervalMs < 0) return QStringLiteral("--interval: milliseconds, 0 or more");
    defaults.Interval = std::chrono::milliseconds(intervalMs);
    for (const QString& unitText : units) {
        auto unit = ParseUnit(unitText, defaults);
        if (auto* error = std::get_if<QString>(&unit)) return *error;
        const SimUnitConfig& parsed = std::get<SimUnitConfig>(unit);
        for (const SimUnitConfig& other : options.Units) {
            if (other.Name == parsed.Name)
                return QStringLiteral("two units named %1").arg(parsed.Name);
        }
        options.Units.push_back(parsed);
    }
    return options;
}

}  // namespace KelmControl::Tools
