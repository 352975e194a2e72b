#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/AvahiPollThread.h"
#include "Platform/DeviceWatcher.h"
#include "Platform/Event.h"

namespace KelmControl::Platform {

class AvahiPublication;
class AvahiStack;

// What a publisher announces: one service instance in the domain "local" on a
// host name of its own, with that host's IPv4 address record.
struct DnssdServiceInstance {
    QString InstanceName;  // e.g. "Commentary 7"
    QString ServiceType = QStringLiteral("_netaudio-cmc._udp");
    QString HostName;     // e.g. "unit-7"; ".local" is added when it has no domain
    QString Ipv4Address;  // dotted decimal, the address record of HostName
    std::uint16_t Port = 0;
    QStringList TextRecords;  // "key=value" texts, in this order
};

enum class DnssdPublisherStatus {
    Idle,         // nothing published (not yet, or withdrawn)
    Registering,  // probing and announcing
    Established,  // announced; browsers on the network see it
    Failed,       // refused; LastDnssdError() tells why. Publish again to retry
};

// Publishes one DNS-SD service instance through the process-wide (or a given)
// back end, on its own Avahi thread. All members may be called from any
// thread but StatusChanged's handlers, which run on Avahi's thread.
//
//   DnssdPublisher publisher;
//   publisher.Publish({"Commentary 7", "_netaudio-cmc._udp", "unit-7", "10.77.0.21", 41161,
//                      {"vid=5175696C6C6D6572", "model=0000000000000020"}});
//   ...
//   publisher.Withdraw();  // goodbye: browsers report the instance removed
//
// A name taken by another instance on the network is replaced by Avahi's
// alternative ("Commentary 7 #2"); PublishedName() tells the name in use.
class DnssdPublisher {
public:
    explicit DnssdPublisher(DnssdBackend backend);
    DnssdPublisher();  // the process-wide back end
    // Withdraws with a goodbye and ends the thread; waits about GOODBYE_GRACE
    // on the embedded stack so that the goodbye leaves.
    ~DnssdPublisher();

    DnssdPublisher(const DnssdPublisher&) = delete;
    DnssdPublisher& operator=(const DnssdPublisher&) = delete;

    // Replaces whatever this publisher announces.
    void Publish(DnssdServiceInstance instance);
    // Sends a goodbye for the instance; Publish announces it again.
    void Withdraw();

    DnssdPublisherStatus Status() const { return m_status; }
    Event<DnssdPublisherStatus>& StatusChanged() { return m_statusChanged; }
    // The instance name in use (after any rename), empty before the first Publish.
    QString PublishedName() const;
    // The back end in use, once the stack has been chosen.
    std::optional<DnssdBackend> ActiveBackend() const;

private:
    void SetStatus(DnssdPublisherStatus status);
    // On Avahi's thread.
    void EnsureStack();
    void Apply();

    const DnssdBackend m_backend;
    std::atomic<DnssdPublisherStatus> m_status{DnssdPublisherStatus::Idle};
    Event<DnssdPublisherStatus> m_statusChanged;
    mutable std::mutex m_nameMutex;
    QString m_publishedName;

    // Owned by Avahi's thread.
    AvahiPollThread m_thread;
    std::unique_ptr<AvahiStack> m_stack;
    std::unique_ptr<AvahiPublication> m_group;
    std::optional<DnssdServiceInstance> m_wanted;
    std::atomic<const AvahiStack*> m_stackForQueries{nullptr};
};

}  // namespace KelmControl::Platform
