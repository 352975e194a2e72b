#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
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
// while stopping and does nothing when there is nothing to stop.
//
// A failure of the embedded stack aborts the watcher without a stopped
// notification; it then makes the stack anew every RECOVERY_DELAY and, once
// browsing again, is Started by itself (Start or Stop end the wait at once).
// While discovery cannot work, the reason is kept for CurrentDnssdProblem()
// and cleared once the browse answers again. An embedded server whose browse
// has found nothing is made anew at a start after FIRST_RENEWAL (a refresh
// of discovery), so that its questions leave on a schedule of their own.
class AvahiDeviceWatcher final : public IDeviceWatcher, private IDnssdBrowseSink {
public:
    static constexpr std::chrono::milliseconds RECOVERY_DELAY{5000};
    // An embedded server whose browse has found nothing this long is made anew
    // at the next start (a refresh); each renewal doubles the wait, up to an hour.
    static constexpr std::chrono::milliseconds FIRST_RENEWAL{4000};
    static constexpr std::chrono::milliseconds LAST_RENEWAL{3600 * 1000};

    // interfaces: the network interface names to browse on; empty for all.
    // Throws std::invalid_argument when the filter names no service type.
    AvahiDeviceWatcher(const QString& filter, const QStringList& additionalProperties,
                       DeviceInformationKind kind, DnssdBackend backend,
                       QStringList interfaces = {});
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
    bool ShouldRenewServer() const;
    void EndBrowse();
    void OpenBrowse();
    void OnStackReady();
    void OnStackWaiting();
    void OnStackFailed(const QString& reason);
    void Recover();
    void SetStackProblem(const QString& text);
    void SetInterfaceProblem(const QString& text);
    void OnResolved(const QString& id, const DevicePropertySet& properties, bool again) override;
    void OnGone(const QString& id) override;
    void OnAllForNow() override;
    void OnBrowseFailed(const QString& reason) override;
    bool Reporting() const;

    const DnssdBackend m_backend;
    QString m_serviceType;
    QString m_domain;
    QStringList m_additionalProperties;
    const QStringList m_interfaces;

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
    std::unique_ptr<AvahiTimer> m_recoveryTimer;
    bool m_browsing = false;
    // The embedded server in use since then, whether its browse has found
    // anything, and how long one that found nothing is kept.
    std::chrono::steady_clock::time_point m_serverSince;
    bool m_foundOnServer = false;
    std::chrono::milliseconds m_renewAfter = FIRST_RENEWAL;
    // What keeps discovery from working: the stack's or the browse's trouble,
    // and chosen interfaces that are all absent.
    QString m_stackProblem;
    QString m_interfaceProblem;
    // The stack, for ActiveBackend on other threads; made once and kept.
    std::atomic<const AvahiStack*> m_stackForQueries{nullptr};
};

}  // namespace KelmControl::Platform
