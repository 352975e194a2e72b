#pragma once

#include <avahi-client/publish.h>
#include <avahi-core/publish.h>

#include <QString>
#include <functional>

#include "Platform/AvahiStack.h"
#include "Platform/DnssdPublisher.h"

namespace KelmControl::Platform {

// One entry group (avahi-client) or server entry group (avahi-core) holding
// a service instance and its host's address record. A name collision renames
// the instance to Avahi's alternative and publishes again. Make, use and
// free it on the Avahi thread, on a ready stack.
class AvahiPublication {
public:
    using StatusHandler = std::function<void(DnssdPublisherStatus status, const QString& failure)>;

    // Throws std::runtime_error when the stack refuses a new group.
    AvahiPublication(AvahiStack& stack, StatusHandler onStatus);
    // Frees the group, which withdraws what it holds with a goodbye.
    ~AvahiPublication();

    AvahiPublication(const AvahiPublication&) = delete;
    AvahiPublication& operator=(const AvahiPublication&) = delete;

    // Replaces the group's entries and commits them; reports through the handler.
    void Publish(const DnssdServiceInstance& instance);
    // Withdraws the entries with a goodbye.
    void Withdraw();
    const QString& Name() const { return m_name; }

private:
    static void OnClientGroup(::AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
    static void OnCoreGroup(AvahiServer*, AvahiSEntryGroup* group, AvahiEntryGroupState state,
                            void* self);
    void OnState(AvahiEntryGroupState state);
    void Commit();
    int AddEntries();
    int ErrorNumber() const;
    void Rename();

    AvahiClient* m_client;
    AvahiServer* m_server;
    StatusHandler m_onStatus;
    ::AvahiEntryGroup* m_clientGroup = nullptr;
    AvahiSEntryGroup* m_coreGroup = nullptr;
    DnssdServiceInstance m_instance;
    QString m_name;
};

}  // namespace KelmControl::Platform
