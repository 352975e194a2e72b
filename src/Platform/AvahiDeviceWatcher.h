#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/AvahiPollThread.h"
#include "Platform/AvahiServiceBrowse.h"
#include "Platform/AvahiStack.h"
#include "Platform/DeviceWatcher.h"

namespace KelmControl::Platform {

// A device watcher on Avahi. It browses the service type and domain named in
// the filter's System.Devices.Dnssd.ServiceName and System.Devices.Dnssd.Domain
// clauses and reports each resolved instance, once per interface, as an added
// report (a later change of it as an updated one). Everything is raised on
// Avahi's thread. Start is refused while started or stopping; Stop is refused
// while stopping and does nothing when there is nothing to stop. A failure
// the stack cannot recover from aborts the watcher without a stopped
// notification; Start tries again.
class AvahiDeviceWatcher final : public IDeviceWatcher, private IDnssdBrowseSink {
public:
    // Throws std::invalid_argument when the filter names no service type.
    AvahiDeviceWatcher(const QString& filter, const QStringList& additionalProperties,
                       DeviceInformationKind kind, DnssdBackend backend);
    // Ends Avahi's thread first; never destroy it from one of its own handlers.
    ~AvahiDeviceWatcher() override;

    DeviceWatcherStatus Status() const override;
    void Start() override;
    void Stop() override;

    Event<DeviceInformation>& Added() override { return m_added; }
    Event<DeviceInformation>& Updated() override { return m_updated; }
    Event<QString>& Removed() override { return m_removed; }
    Event<EventArgs>& EnumerationCompleted() override { return m_enumerationCompleted; }
    Event<EventArgs>& Stopped() override { return m_stopped; }

    const QString& ServiceType() const { return m_serviceType; }
    const QString& Domain() const { return m_domain; }
    // The back end in use, once the stack has been chosen.
    std::optional<DnssdBackend> ActiveBackend() const;

private:
    // On Avahi's thread.
    void BeginBrowse();
    void EndBrowse();
    void OpenBrowse();
    void OnStackFailed(const QString& reason);
    void OnResolved(const QString& id, const DevicePropertySet& properties, bool again) override;
    void OnGone(const QString& id) override;
    void OnAllForNow() override;
    void OnBrowseFailed(const QString& reason) override;
    bool Reporting() const;

    const DnssdBackend m_backend;
    QString m_serviceType;
    QString m_domain;
    QStringList m_additionalProperties;

    mutable std::mutex m_mutex;
    DeviceWatcherStatus m_status = DeviceWatcherStatus::Created;

    Event<DeviceInformation> m_added;
    Event<DeviceInformation> m_updated;
    Event<QString> m_removed;
    Event<EventArgs> m_enumerationCompleted;
    Event<EventArgs> m_stopped;

    // Owned by Avahi's thread.
    AvahiPollThread m_thread;
    std::unique_ptr<AvahiStack> m_stack;
    std::unique_ptr<AvahiServiceBrowse> m_browse;
    std::unique_ptr<AvahiTimer> m_retryTimer;
    bool m_browsing = false;
    // The stack, for ActiveBackend on other threads; made once and kept.
    std::atomic<const AvahiStack*> m_stackForQueries{nullptr};
};

}  // namespace KelmControl::Platform
