/*
 * Turns DNS-SD watcher reports into discovery records and keeps the enumeration going in rounds.
 * Added and updated reports both pass through ExtractDiscoveryInformation, which drops incomplete
 * or unusable ones, and the rest are raised as found devices. Refresh merely stops the watcher;
 * the stopped notification then raises the prune and starts the next round, as long as
 * m_discoveryRunning is still set. Start, Stop and that restart take m_runMutex, because the
 * notification arrives on the watcher's thread while the other two come from the UI thread.
 */
#include "ModelImpl/EnumDiscovery.h"

#include <QMetaType>
#include <QtGlobal>
#include <cstdint>
#include <stdexcept>

#include "Common/Defs.h"
#include "Platform/DnssdBackendChoice.h"

namespace KelmControl::ModelImpl {

using Platform::DeviceInformation;
using Platform::DevicePropertySet;
using Platform::DeviceWatcherStatus;
using Platform::EventArgs;

namespace {

// The stored type must be exactly QString: a QVariant would otherwise convert a number to text and
// let a malformed property through. Absent and wrongly typed properties look the same to the
// caller.
std::optional<QString> TextOf(const DevicePropertySet& args, const QString& name) {
    const auto it = args.constFind(name);
    if (it == args.constEnd() || it->metaType() != QMetaType::fromType<QString>()) {
        return std::nullopt;
    }
    return it->toString();
}

// As TextOf, but for lists; a lone QString is refused and not taken as a list of one. A present
// but empty list is returned as such, so callers check for emptiness themselves.
std::optional<QStringList> TextListOf(const DevicePropertySet& args, const QString& name) {
    const auto it = args.constFind(name);
    if (it == args.constEnd() || it->metaType() != QMetaType::fromType<QStringList>()) {
        return std::nullopt;
    }
    return it->toStringList();
}

// A unit advertises itself as <name>.local; the record keeps <name>.
QString WithoutLastLabel(const QString& hostName) {
    // "desk.local" gives "desk". A name without a dot (index -1) or with its only dot in front
    // (index 0) is returned whole, so a non-empty name never becomes empty.
    const qsizetype dot = hostName.lastIndexOf(u'.');
    return dot >= 1 ? hostName.left(dot) : hostName;
}

// Multicast, the limited broadcast and the unspecified address reach no one
// unit (or none); loopback stays, for a simulator on this machine.
bool IsUnitAddress(const Platform::HostName& address) {
    // The range checks below are for IPv4 alone; an address of another kind passes unchecked.
    if (address.Type() != Platform::HostName::Kind::Ipv4) return true;
    const std::uint32_t ipv4 = address.Ipv4Address();
    const bool multicast = (ipv4 >> 28) == 0xE;
    return !multicast && ipv4 != 0xFFFFFFFFu && ipv4 != 0;
}

// The states from which OnWatcherStopped calls Start again. In any other state the watcher is
// running or still stopping, and the restart is skipped.
bool IsRestartable(DeviceWatcherStatus status) {
    return status == DeviceWatcherStatus::Created || status == DeviceWatcherStatus::Stopped ||
           status == DeviceWatcherStatus::Aborted;
}

}  // namespace

EnumDiscovery::EnumDiscovery() : EnumDiscovery(QStringList{}) {}

EnumDiscovery::EnumDiscovery(QStringList interfaces)
    : EnumDiscovery([interfaces = std::move(interfaces)](const QString& filter,
                                                         const QStringList& properties,
                                                         Platform::DeviceInformationKind kind) {
          return Platform::CreateDeviceWatcher(filter, properties, kind, interfaces);
      }) {}

EnumDiscovery::EnumDiscovery(WatcherFactory factory)
    : m_watcher(factory(SelectionFilter(), AdditionalProperties(),
                        Platform::DeviceInformationKind::AssociationEndpointService)) {
    // Checked before the first subscription, which would dereference the null pointer.
    if (!m_watcher) throw std::invalid_argument("EnumDiscovery: the factory made no watcher");
    // The handlers capture this and are never unsubscribed; they end with the watcher, which the
    // destructor destroys first.
    m_watcher->Added().Subscribe(
        [this](void* sender, const DeviceInformation& info) { OnDeviceAdded(sender, info); });
    m_watcher->Updated().Subscribe(
        [this](void* sender, const DeviceInformation& info) { OnDeviceUpdated(sender, info); });
    m_watcher->EnumerationCompleted().Subscribe(
        [this](void* sender, const EventArgs& args) { OnEnumerationCompleted(sender, args); });
    m_watcher->Removed().Subscribe(
        [this](void* sender, const QString& id) { OnDeviceRemoved(sender, id); });
    m_watcher->Stopped().Subscribe(
        [this](void* sender, const EventArgs& args) { OnWatcherStopped(sender, args); });
}

// The explicit reset matters: m_watcher is declared before the mutex and the events, so by default
// it would be destroyed after them, while its handlers still use them.
EnumDiscovery::~EnumDiscovery() {
    // The watcher's thread may still be delivering into this object; end it first.
    m_watcher.reset();
}

// Builds one query whose three conditions must all hold: protocol, domain and service name. The
// service name joins type and transport with a dot, giving "_netaudio-cmc._udp".
QString EnumDiscovery::SelectionFilter() {
    return QStringLiteral("System.Devices.AepService.ProtocolId:=") + PROTOCOL_GUID +
           QStringLiteral(" AND ") + QStringLiteral("System.Devices.Dnssd.Domain:=\"") + DOMAIN +
           QStringLiteral("\"") + QStringLiteral(" AND ") +
           QStringLiteral("System.Devices.Dnssd.ServiceName:=\"") + SERVICE_TYPE +
           QStringLiteral(".") + NETWORK_PROTOCOL + QStringLiteral("\"");
}

QStringList EnumDiscovery::AdditionalProperties() {
    return {HOSTNAME_PROPERTY,  INSTANCENAME_PROPERTY, SERVICENAME_PROPERTY,
            IPADDRESS_PROPERTY, PORTNUMBER_PROPERTY,   TEXTATTRIBUTES_PROPERTY};
}

void EnumDiscovery::Start() {
    std::lock_guard lock(m_runMutex);
    m_discoveryRunning = true;
    m_watcher->Start();
}

void EnumDiscovery::Stop() {
    std::lock_guard lock(m_runMutex);
    // Cleared before the watcher is stopped, so that the stopped notification finds it false and
    // neither prunes nor restarts.
    m_discoveryRunning = false;
    try {
        m_watcher->Stop();
    } catch (const std::runtime_error&) {
        // Refused because a refresh is already stopping it: with the flag
        // cleared, that stop completes ours.
        const DeviceWatcherStatus status = m_watcher->Status();
        if (status != DeviceWatcherStatus::Stopping && status != DeviceWatcherStatus::Stopped) {
            throw;
        }
    }
}

// Leaves m_discoveryRunning alone, which is how OnWatcherStopped tells a refresh from a Stop. A
// watcher that is not running is left as it is.
void EnumDiscovery::Refresh() {
    const DeviceWatcherStatus status = m_watcher->Status();
    if (status == DeviceWatcherStatus::Started ||
        status == DeviceWatcherStatus::EnumerationCompleted) {
        m_watcher->Stop();
    }
}

void EnumDiscovery::OnDeviceAdded(void*, const DeviceInformation& info) {
    if (auto record = ExtractDiscoveryInformation(info.Properties)) {
        m_onDeviceFound.Raise(this, record);
    }
}

void EnumDiscovery::OnDeviceUpdated(void*, const DeviceInformation& info) {
    if (auto record = ExtractDiscoveryInformation(info.Properties)) {
        m_onDeviceFound.Raise(this, record);
    }
}

void EnumDiscovery::OnEnumerationCompleted(void*, const EventArgs&) {}

void EnumDiscovery::OnDeviceRemoved(void*, const QString&) {}

void EnumDiscovery::OnWatcherStopped(void*, const EventArgs&) {
    if (!m_discoveryRunning) return;
    // Raised before the restart, so no report of the new round can precede the prune, and outside
    // m_runMutex, so a handler may call Start or Stop without deadlock.
    m_onPrune.Raise(this, EventArgs{});
    std::lock_guard lock(m_runMutex);
    // A Stop, or a Stop and Start, may have come in since the check above.
    if (!m_discoveryRunning || !IsRestartable(m_watcher->Status())) return;
    try {
        m_watcher->Start();
    } catch (const std::runtime_error& error) {
        // Nobody on this thread could handle it; the next Start retries.
        qWarning("DNS-SD: the watcher refused to restart: %s", error.what());
    }
}

// Returns null when a required part is missing or unusable, and the callers then raise nothing.
Model::DeviceInfoPtr EnumDiscovery::ExtractDiscoveryInformation(const DevicePropertySet& args) {
    const auto hostName = TextOf(args, HOSTNAME_PROPERTY);
    const auto instanceName = TextOf(args, INSTANCENAME_PROPERTY);
    const auto serviceName = TextOf(args, SERVICENAME_PROPERTY);
    if (!hostName || !instanceName || !serviceName) return nullptr;

    const auto addresses = TextListOf(args, IPADDRESS_PROPERTY);
    if (!addresses || addresses->isEmpty()) return nullptr;
    // The first address alone decides: if it is unusable, the record is dropped without trying the
    // others.
    const auto address = Platform::HostName::TryCreate(addresses->first());
    if (!address || !IsUnitAddress(*address)) return nullptr;

    const QString port = Common::Defs::DefaultUnicastPort;

    const auto textAttributes = TextListOf(args, TEXTATTRIBUTES_PROPERTY);
    // The property must be present, but an empty list is accepted and gives an empty attribute
    // map.
    if (!textAttributes) return nullptr;

    auto attributes = std::make_shared<Model::AttributeMap>();
    for (const QString& attribute : *textAttributes) {
        const qsizetype separator = attribute.indexOf(u'=');
        // Skips entries without a key or a value: "flag" (-1), "=x" (0) and "x=" (last position).
        // Splitting at the first '=' keeps later ones, so "id=a=b" becomes key "id" with value
        // "a=b".
        if (separator <= 0 || separator == attribute.size() - 1) continue;
        const QString key = attribute.left(separator);
        // A repeated key makes the record ambiguous, so the whole record is dropped instead of one
        // value being picked.
        if (attributes->contains(key)) return nullptr;
        attributes->insert(key, attribute.mid(separator + 1));
    }

    return std::make_shared<Model::DeviceDiscoveryInformation>(
        WithoutLastLabel(*hostName), *instanceName, *serviceName, *address, port,
        std::move(attributes));
}

}  // namespace KelmControl::ModelImpl
