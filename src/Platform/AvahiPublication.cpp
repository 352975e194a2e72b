/*
 * Publishes one service instance through either Avahi API, chosen in the constructor by which of
 * the stack's two handles is set, the client's first. Publish stores the instance and its starting
 * name, Commit fills the group through AddEntries and commits it, and later changes of the group
 * arrive in OnState. Name clashes are met in two places: at once while adding, inside Commit's
 * loop, and later from the network, where OnState renames and runs Commit again. Outcomes reach
 * the owner through the status handler.
 */
#include "Platform/AvahiPublication.h"

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <QByteArray>
#include <QList>
#include <stdexcept>

namespace KelmControl::Platform {

namespace {

// Bounds the tries within one Commit; a collision reported later by the network starts a fresh
// count.
constexpr int MAX_RENAMES = 32;

// A dot anywhere marks the name as complete: "unit7" becomes "unit7.local", while "unit7.lan"
// stays as it is.
QString FullHostName(const QString& hostName) {
    return hostName.contains(u'.') ? hostName : hostName + QStringLiteral(".local");
}

// Avahi keeps a TXT list last string first and sends it reversed, so
// adding in order puts the strings on the wire in the given order.
AvahiStringList* MakeTextList(const QStringList& texts) {
    AvahiStringList* list = nullptr;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        const QByteArray bytes = it->toUtf8();
        // The length is passed along, so a text may hold zero bytes. Avahi copies the bytes, so
        // the temporary array may end with this pass.
        list = avahi_string_list_add_arbitrary(list, reinterpret_cast<const uint8_t*>(bytes.data()),
                                               static_cast<size_t>(bytes.size()));
    }
    return list;
}

}  // namespace

AvahiPublication::AvahiPublication(AvahiStack& stack, StatusHandler onStatus)
    : m_client(stack.Client()), m_server(stack.Server()), m_onStatus(std::move(onStatus)) {
    if (m_client) {
        m_clientGroup = avahi_entry_group_new(m_client, &OnClientGroup, this);
    } else if (m_server) {
        m_coreGroup = avahi_s_entry_group_new(m_server, &OnCoreGroup, this);
    } else {
        throw std::runtime_error("the DNS-SD stack is not ready");
    }
    // The destructor does not run after a throw here, and nothing leaks because no group was made.
    if (!m_clientGroup && !m_coreGroup) throw std::runtime_error(avahi_strerror(ErrorNumber()));
}

AvahiPublication::~AvahiPublication() {
    if (m_clientGroup) avahi_entry_group_free(m_clientGroup);
    if (m_coreGroup) avahi_s_entry_group_free(m_coreGroup);
}

int AvahiPublication::ErrorNumber() const {
    return m_client ? avahi_client_errno(m_client) : avahi_server_errno(m_server);
}

// Starts from the instance's own name each time, so an alternative taken after an earlier
// collision is not carried over.
void AvahiPublication::Publish(const DnssdServiceInstance& instance) {
    m_instance = instance;
    m_name = instance.InstanceName;
    Commit();
}

// A reset empties the group but keeps it, so Publish can fill it again. Idle is reported right
// here, without waiting for a callback.
void AvahiPublication::Withdraw() {
    if (m_clientGroup) avahi_entry_group_reset(m_clientGroup);
    if (m_coreGroup) avahi_s_entry_group_reset(m_coreGroup);
    m_onStatus(DnssdPublisherStatus::Idle, {});
}

void AvahiPublication::Commit() {
    // Starts as a collision so that the loop runs at least once. For "Lamp" it tries "Lamp", then
    // "Lamp #2", then "Lamp #3"; any other result ends it. If the last try collides too, the
    // collision itself is reported as the failure.
    int error = AVAHI_ERR_COLLISION;
    for (int attempt = 0; attempt < MAX_RENAMES && error == AVAHI_ERR_COLLISION; ++attempt) {
        error = AddEntries();
        if (error == AVAHI_ERR_COLLISION) Rename();
    }
    if (error >= 0) {
        error = m_clientGroup ? avahi_entry_group_commit(m_clientGroup)
                              : avahi_s_entry_group_commit(m_coreGroup);
    }
    if (error < 0) {
        m_onStatus(DnssdPublisherStatus::Failed, QString::fromUtf8(avahi_strerror(error)));
        return;
    }
    m_onStatus(DnssdPublisherStatus::Registering, {});
}

int AvahiPublication::AddEntries() {
    const QByteArray host = FullHostName(m_instance.HostName).toUtf8();
    const QByteArray name = m_name.toUtf8();
    const QByteArray type = m_instance.ServiceType.toUtf8();
    AvahiAddress address{};
    // Checked before the reset, so an address that does not parse leaves the group's present
    // entries alone.
    if (!avahi_address_parse(m_instance.Ipv4Address.toUtf8().constData(), AVAHI_PROTO_INET,
                             &address)) {
        return AVAHI_ERR_INVALID_ADDRESS;
    }
    // No reverse record: several simulated units may share one address.
    const auto addressFlags = AVAHI_PUBLISH_NO_REVERSE;
    int error = 0;
    if (m_clientGroup) {
        // Without the reset, a retry after a collision would add the address on top of the one
        // from the try before.
        avahi_entry_group_reset(m_clientGroup);
        error = avahi_entry_group_add_address(m_clientGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                              addressFlags, host.constData(), &address);
    } else {
        avahi_s_entry_group_reset(m_coreGroup);
        error = avahi_server_add_address(m_server, m_coreGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                         addressFlags, host.constData(), &address);
    }
    // The service entry refers to this host name, so it is not added when the address was refused.
    // Commit does not commit a group after an error, so a half-filled one is not announced.
    if (error < 0) return error;
    AvahiStringList* text = MakeTextList(m_instance.TextRecords);
    if (m_clientGroup) {
        error = avahi_entry_group_add_service_strlst(
            m_clientGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
            name.constData(), type.constData(), "local", host.constData(), m_instance.Port, text);
    } else {
        error = avahi_server_add_service_strlst(
            m_server, m_coreGroup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
            name.constData(), type.constData(), "local", host.constData(), m_instance.Port, text);
    }
    // Avahi keeps its own copy of the list, so it is freed here whether or not the add worked.
    avahi_string_list_free(text);
    return error;
}

void AvahiPublication::Rename() {
    // Avahi allocates the new name, which is why avahi_free releases it after the copy into
    // m_name.
    char* alternative = avahi_alternative_service_name(m_name.toUtf8().constData());
    m_name = QString::fromUtf8(alternative);
    avahi_free(alternative);
}

void AvahiPublication::OnClientGroup(::AvahiEntryGroup*, AvahiEntryGroupState state, void* self) {
    static_cast<AvahiPublication*>(self)->OnState(state);
}

void AvahiPublication::OnCoreGroup(AvahiServer*, AvahiSEntryGroup*, AvahiEntryGroupState state,
                                   void* self) {
    static_cast<AvahiPublication*>(self)->OnState(state);
}

void AvahiPublication::OnState(AvahiEntryGroupState state) {
    switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            m_onStatus(DnssdPublisherStatus::Established, {});
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // Another instance on the network holds the name: take the next one.
            Rename();
            Commit();
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            m_onStatus(DnssdPublisherStatus::Failed,
                       QString::fromUtf8(avahi_strerror(ErrorNumber())));
            break;
        // Nothing to pass on: Commit itself reports Registering.
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
        case AVAHI_ENTRY_GROUP_REGISTERING:
            break;
    }
}

}  // namespace KelmControl::Platform
