#include "Platform/AvahiDeviceWatcher.h"

#include <QRegularExpression>
#include <stdexcept>

#include "Platform/DnssdBackendChoice.h"

namespace KelmControl::Platform {

namespace {

std::optional<QString> ClauseValue(const QString& filter, const QString& property) {
    const QRegularExpression clause(QRegularExpression::escape(property) +
                                    QStringLiteral(":=\"([^\"]*)\""));
    const QRegularExpressionMatch match = clause.match(filter);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

bool IsRunning(DeviceWatcherStatus status) {
    return status == DeviceWatcherStatus::Started ||
           status == DeviceWatcherStatus::EnumerationCompleted;
}

}  // namespace

AvahiDeviceWatcher::AvahiDeviceWatcher(const QString& filter,
                                       const QStringList& additionalProperties,
                                       DeviceInformationKind, DnssdBackend backend)
    : m_backend(backend), m_additionalProperties(additionalProperties) {
    const auto type = ClauseValue(filter, QStringLiteral("System.Devices.Dnssd.ServiceName"));
    if (!type || type->isEmpty()) {
        throw std::invalid_argument("device watcher: the filter names no DNS-SD service type");
    }
    m_serviceType = *type;
    m_domain = ClauseValue(filter, QStringLiteral("System.Devices.Dnssd.Domain"))
                   .value_or(QStringLiteral("local"));
}

AvahiDeviceWatcher::~AvahiDeviceWatcher() {
    m_thread.RunAndStop([this] {
        m_browse.reset();
        m_retryTimer.reset();
        m_stack.reset();
    });
}

DeviceWatcherStatus AvahiDeviceWatcher::Status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<DnssdBackend> AvahiDeviceWatcher::ActiveBackend() const {
    const AvahiStack* stack = m_stackForQueries;
    return stack ? stack->Active() : std::nullopt;
}

void AvahiDeviceWatcher::Start() {
    {
        std::lock_guard lock(m_mutex);
        if (IsRunning(m_status) || m_status == DeviceWatcherStatus::Stopping) {
            throw std::runtime_error("device watcher: already started");
        }
        m_status = DeviceWatcherStatus::Started;
    }
    m_thread.Post([this] { BeginBrowse(); });
}

void AvahiDeviceWatcher::Stop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_status == DeviceWatcherStatus::Stopping) {
            throw std::runtime_error("device watcher: already stopping");
        }
        if (!IsRunning(m_status)) return;
        m_status = DeviceWatcherStatus::Stopping;
    }
    m_thread.Post([this] { EndBrowse(); });
}

void AvahiDeviceWatcher::BeginBrowse() {
    if (!m_stack) {
        AvahiStack::Handlers handlers;
        handlers.Ready = [this] { OpenBrowse(); };
        handlers.Lost = [this] { m_browse.reset(); };
        handlers.Failed = [this](const QString& reason) { OnStackFailed(reason); };
        m_stack =
            std::make_unique<AvahiStack>(m_thread.Api(), m_backend, AvahiStack::Role::Browse,
                                         QStringLiteral("device watcher"), std::move(handlers));
        m_retryTimer = std::make_unique<AvahiTimer>(m_thread.Api(), [this] { OpenBrowse(); });
        m_stackForQueries = m_stack.get();
    }
    m_browsing = true;
    m_stack->Open();
    OpenBrowse();
}

void AvahiDeviceWatcher::OpenBrowse() {
    if (!m_browsing || m_browse || !m_stack->IsReady()) return;
    try {
        m_browse = std::make_unique<AvahiServiceBrowse>(*m_stack, m_serviceType, m_domain,
                                                        static_cast<IDnssdBrowseSink&>(*this));
    } catch (const std::runtime_error& error) {
        OnBrowseFailed(QString::fromUtf8(error.what()));
    }
}

void AvahiDeviceWatcher::EndBrowse() {
    m_browsing = false;
    m_browse.reset();
    if (m_retryTimer) m_retryTimer->Cancel();
    {
        std::lock_guard lock(m_mutex);
        m_status = DeviceWatcherStatus::Stopped;
    }
    m_stopped.Raise(this, EventArgs{});
}

void AvahiDeviceWatcher::OnStackFailed(const QString&) {
    m_browsing = false;
    m_browse.reset();
    std::lock_guard lock(m_mutex);
    if (IsRunning(m_status)) m_status = DeviceWatcherStatus::Aborted;
}

bool AvahiDeviceWatcher::Reporting() const {
    std::lock_guard lock(m_mutex);
    return IsRunning(m_status);
}

void AvahiDeviceWatcher::OnResolved(const QString& id, const DevicePropertySet& properties,
                                    bool again) {
    if (!Reporting()) return;
    DevicePropertySet reported;
    // The report carries the properties asked for, as the platform watcher does.
    for (const QString& name : m_additionalProperties) {
        const auto it = properties.constFind(name);
        if (it != properties.constEnd()) reported.insert(name, *it);
    }
    const DeviceInformation info{id, m_additionalProperties.isEmpty() ? properties : reported};
    if (again) {
        m_updated.Raise(this, info);
    } else {
        m_added.Raise(this, info);
    }
}

void AvahiDeviceWatcher::OnGone(const QString& id) {
    if (Reporting()) m_removed.Raise(this, id);
}

void AvahiDeviceWatcher::OnAllForNow() {
    {
        std::lock_guard lock(m_mutex);
        if (m_status != DeviceWatcherStatus::Started) return;
        m_status = DeviceWatcherStatus::EnumerationCompleted;
    }
    m_enumerationCompleted.Raise(this, EventArgs{});
}

void AvahiDeviceWatcher::OnBrowseFailed(const QString& reason) {
    NoteDnssdFailure(m_stack->Active().value_or(m_backend),
                     QStringLiteral("browsing ") + m_serviceType + QStringLiteral(": ") + reason);
    // The browser may be the caller; drop it from a task of our own, then try again.
    m_thread.Post([this] {
        m_browse.reset();
        if (m_browsing) m_retryTimer->Start(AvahiStack::RETRY_DELAY);
    });
}

}  // namespace KelmControl::Platform
