#include "Platform/AvahiDeviceWatcher.h"

#include <net/if.h>

#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

#include "Platform/CompositeFormat.h"
#include "Platform/DnssdBackendChoice.h"
#include "Platform/ResourceLoader.h"

namespace KelmControl::Platform {

namespace {

// Returns the quoted text of a property:="text" clause. The name is escaped because its dots would
// otherwise match any character. A missing clause gives nullopt, an empty pair of quotes an empty
// string.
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

// Looked up when raised, so they come in the language installed by then.
QString Problem(const char* key, const QString& detail) {
    return FormatComposite(ResourceLoader::GetString(QString::fromLatin1(key)), {detail});
}

QString WaitingForDaemon() { return Problem("DnssdWaitingText", QString()); }

QString EmbeddedStackFailed(const QString& reason) {
    return Problem("DnssdEmbeddedFailedText", reason);
}

QString BrowseFailed(const QString& reason) { return Problem("DnssdBrowseFailedText", reason); }

QString NoInterfacePresent(const QStringList& names) {
    return Problem("DnssdNoInterfaceText", names.join(QStringLiteral(", ")));
}

bool AnyInterfacePresent(const QStringList& names) {
    for (const QString& name : names) {
        // if_nametoindex returns 0 for a name that no interface has; one present name is enough.
        if (if_nametoindex(name.toUtf8().constData()) != 0) return true;
    }
    return false;
}

}  // namespace

AvahiDeviceWatcher::AvahiDeviceWatcher(const QString& filter,
                                       const QStringList& additionalProperties,
                                       DeviceInformationKind, DnssdBackend backend,
                                       QStringList interfaces)
    : m_backend(backend),
      m_additionalProperties(additionalProperties),
      m_interfaces(std::move(interfaces)) {
    const auto type = ClauseValue(filter, QStringLiteral("System.Devices.Dnssd.ServiceName"));
    if (!type || type->isEmpty()) {
        throw std::invalid_argument("device watcher: the filter names no DNS-SD service type");
    }
    m_serviceType = *type;
    // The default stands in for a missing clause only; a domain given as empty quotes stays empty.
    m_domain = ClauseValue(filter, QStringLiteral("System.Devices.Dnssd.Domain"))
                   .value_or(QStringLiteral("local"));
}

AvahiDeviceWatcher::~AvahiDeviceWatcher() {
    // The browse was built on the stack and the timers' callbacks use it, so the stack goes last.
    m_thread.RunAndStop([this] {
        m_browse.reset();
        m_retryTimer.reset();
        m_recoveryTimer.reset();
        m_stack.reset();
    });
    NoteDnssdProblem(this, QString());
}

DeviceWatcherStatus AvahiDeviceWatcher::Status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<DnssdBackend> AvahiDeviceWatcher::ActiveBackend() const {
    // Null until the first BeginBrowse has run on the thread, so there may be no answer yet right
    // after Start.
    const AvahiStack* stack = m_stackForQueries;
    return stack ? stack->Active() : std::nullopt;
}

void AvahiDeviceWatcher::Start() {
    {
        std::lock_guard lock(m_mutex);
        // An aborted watcher may be started again: BeginBrowse then cancels the pending recovery
        // and opens the stack at once.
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
        // An aborted watcher is still trying to recover: stopping ends that.
        if (!IsRunning(m_status) && m_status != DeviceWatcherStatus::Aborted) return;
        // Holds until EndBrowse has run on the thread. Reporting() is false meanwhile, so results
        // that still come in raise no device events.
        m_status = DeviceWatcherStatus::Stopping;
    }
    m_thread.Post([this] { EndBrowse(); });
}

void AvahiDeviceWatcher::BeginBrowse() {
    if (!m_stack) {
        AvahiStack::Handlers handlers;
        handlers.Ready = [this] { OnStackReady(); };
        handlers.Lost = [this] { m_browse.reset(); };
        handlers.Failed = [this](const QString& reason) { OnStackFailed(reason); };
        handlers.Waiting = [this](const QString&) { OnStackWaiting(); };
        m_stack = std::make_unique<AvahiStack>(m_thread.Api(), m_backend, AvahiStack::Role::Browse,
                                               QStringLiteral("device watcher"),
                                               std::move(handlers), m_interfaces);
        m_retryTimer = std::make_unique<AvahiTimer>(m_thread.Api(), [this] { OpenBrowse(); });
        m_recoveryTimer = std::make_unique<AvahiTimer>(m_thread.Api(), [this] { Recover(); });
        m_stackForQueries = m_stack.get();
        m_serverSince = std::chrono::steady_clock::now();
    }
    m_browsing = true;
    m_recoveryTimer->Cancel();
    if (ShouldRenewServer()) {
        m_renewAfter = std::min(m_renewAfter * 2, LAST_RENEWAL);
        m_serverSince = std::chrono::steady_clock::now();
        m_foundOnServer = false;
        m_stack->RenewEmbedded();
    } else {
        m_stack->Open();
    }
    OpenBrowse();
}

// Another embedded stack on this host that began to ask a moment earlier
// asks again in step with this one (both wait 1, 2, 4... seconds), and a
// responder takes the known answers it sent just before for this host's
// (its address is ours): every question of this stack goes unanswered, and
// a new browse on the same server keeps the schedule. A new server asks at
// once and from then on out of step.
bool AvahiDeviceWatcher::ShouldRenewServer() const {
    return m_stack->Server() && !m_foundOnServer &&
           std::chrono::steady_clock::now() - m_serverSince >= m_renewAfter;
}

void AvahiDeviceWatcher::OpenBrowse() {
    // Start, Ready, retry and recovery all lead here, in no fixed order, so a browse that is
    // already open must be kept and not replaced.
    if (!m_browsing || m_browse || !m_stack->IsReady()) return;
    // Looked up on every browse, so that an interface that appears is used
    // from the next refresh on.
    const bool present = m_interfaces.isEmpty() || AnyInterfacePresent(m_interfaces);
    // A missing interface is only noted; the browse is opened all the same.
    SetInterfaceProblem(present ? QString() : NoInterfacePresent(m_interfaces));
    try {
        m_browse = std::make_unique<AvahiServiceBrowse>(
            *m_stack, m_serviceType, m_domain, static_cast<IDnssdBrowseSink&>(*this), m_interfaces);
    } catch (const std::runtime_error& error) {
        OnBrowseFailed(QString::fromUtf8(error.what()));
        return;
    }
    std::lock_guard lock(m_mutex);
    // Reached only with an open browse: a watcher that had failed reports again, and its next
    // OnAllForNow completes the enumeration anew.
    if (m_status == DeviceWatcherStatus::Aborted) m_status = DeviceWatcherStatus::Started;
}

void AvahiDeviceWatcher::EndBrowse() {
    // Cleared first, so that a task already posted by OnBrowseFailed does not arm the retry timer
    // when it runs after this.
    m_browsing = false;
    m_browse.reset();
    if (m_retryTimer) m_retryTimer->Cancel();
    if (m_recoveryTimer) m_recoveryTimer->Cancel();
    {
        std::lock_guard lock(m_mutex);
        m_status = DeviceWatcherStatus::Stopped;
    }
    // Raised with the lock released and the status already Stopped, so a handler may read the
    // status or call Start.
    m_stopped.Raise(this, EventArgs{});
}

void AvahiDeviceWatcher::OnStackReady() {
    // Nothing to browse for: being ready is all there is to see.
    if (!m_browsing) SetStackProblem(QString());
    OpenBrowse();
}

void AvahiDeviceWatcher::OnStackWaiting() { SetStackProblem(WaitingForDaemon()); }

void AvahiDeviceWatcher::OnStackFailed(const QString& reason) {
    m_browse.reset();
    SetStackProblem(EmbeddedStackFailed(reason));
    {
        std::lock_guard lock(m_mutex);
        // Only a running status changes: Stopping must stay, as EndBrowse is still to come and a
        // second Stop has to be refused until then.
        if (IsRunning(m_status)) m_status = DeviceWatcherStatus::Aborted;
    }
    if (m_browsing) m_recoveryTimer->Start(RECOVERY_DELAY);
}

void AvahiDeviceWatcher::Recover() {
    if (!m_browsing) return;
    // Frees the failed server and starts a new one; a new failure comes back here.
    m_stack->Open();
    m_serverSince = std::chrono::steady_clock::now();
    m_foundOnServer = false;  // a new server: what the old one found says nothing of it
    OpenBrowse();
}

// A stack problem hides an interface problem, which shows again once the stack's text is cleared.
// Unchanged text returns early, so OnResolved can call this for every result without a new note
// each time.
void AvahiDeviceWatcher::SetStackProblem(const QString& text) {
    if (m_stackProblem == text) return;
    m_stackProblem = text;
    NoteDnssdProblem(this, m_stackProblem.isEmpty() ? m_interfaceProblem : m_stackProblem);
}

void AvahiDeviceWatcher::SetInterfaceProblem(const QString& text) {
    if (m_interfaceProblem == text) return;
    m_interfaceProblem = text;
    NoteDnssdProblem(this, m_stackProblem.isEmpty() ? m_interfaceProblem : m_stackProblem);
}

bool AvahiDeviceWatcher::Reporting() const {
    std::lock_guard lock(m_mutex);
    return IsRunning(m_status);
}

void AvahiDeviceWatcher::OnResolved(const QString& id, const DevicePropertySet& properties,
                                    bool again) {
    SetStackProblem(QString());  // the browse answers: discovery works
    m_foundOnServer = true;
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
    SetStackProblem(QString());
    {
        std::lock_guard lock(m_mutex);
        // A browse opened again after the stack was lost finds EnumerationCompleted here, so
        // subscribers are not told of completion twice. After an abort the status is back at
        // Started and they are.
        if (m_status != DeviceWatcherStatus::Started) return;
        m_status = DeviceWatcherStatus::EnumerationCompleted;
    }
    m_enumerationCompleted.Raise(this, EventArgs{});
}

void AvahiDeviceWatcher::OnBrowseFailed(const QString& reason) {
    // When the stack has no active backend, the failure is noted under the configured one.
    NoteDnssdFailure(m_stack->Active().value_or(m_backend),
                     QStringLiteral("browsing ") + m_serviceType + QStringLiteral(": ") + reason);
    SetStackProblem(BrowseFailed(reason));
    // The browser may be the caller; drop it from a task of our own, then try again.
    m_thread.Post([this] {
        m_browse.reset();
        // Checked in the task, not before posting, because an EndBrowse may have run in between.
        // The timer then calls OpenBrowse, which finds m_browse empty and can make a new one.
        if (m_browsing) m_retryTimer->Start(AvahiStack::RETRY_DELAY);
    });
}

}  // namespace KelmControl::Platform
