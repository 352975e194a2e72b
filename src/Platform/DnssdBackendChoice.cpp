/*
 * Keeps the process-wide DNS-SD state: the chosen back end, the last failure and the present
 * problem of each watcher. The choice is an atomic read when a watcher is created, so changing it
 * later affects only watchers made afterwards. Failures and problems are separate records: a
 * failure stays until the next one replaces it, while a problem goes away when its owner reports
 * an empty text.
 */
#include "Platform/DnssdBackendChoice.h"

#include <QtGlobal>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/AvahiDeviceWatcher.h"

namespace KelmControl::Platform {

namespace {

std::atomic<DnssdBackend> g_backend{DnssdBackend::Automatic};

// Guards both g_lastError and g_problems.
std::mutex g_errorMutex;
QString g_lastError;
// Watchers' problems in the order they were set, the latest last.
std::vector<std::pair<const void*, QString>> g_problems;

QString StackDescription(DnssdBackend backend) {
    switch (backend) {
        case DnssdBackend::Daemon:
            return QStringLiteral("the system daemon (avahi-client)");
        case DnssdBackend::Embedded:
            return QStringLiteral("the embedded stack (avahi-core)");
        // Leaves the switch for the return below, which also gives a value outside the enum a
        // text.
        case DnssdBackend::Automatic:
            break;
    }
    return QStringLiteral("the automatic choice");
}

}  // namespace

void SetDnssdBackend(DnssdBackend backend) { g_backend = backend; }

DnssdBackend GetDnssdBackend() { return g_backend; }

std::optional<DnssdBackend> ParseDnssdBackend(const QString& text) {
    const QString name = text.toLower();
    if (name == QLatin1String("auto")) return DnssdBackend::Automatic;
    if (name == QLatin1String("daemon")) return DnssdBackend::Daemon;
    if (name == QLatin1String("embedded")) return DnssdBackend::Embedded;
    // Empty text and text with surrounding spaces, such as " daemon", end here too.
    return std::nullopt;
}

QString DnssdBackendName(DnssdBackend backend) {
    switch (backend) {
        case DnssdBackend::Daemon:
            return QStringLiteral("daemon");
        case DnssdBackend::Embedded:
            return QStringLiteral("embedded");
        case DnssdBackend::Automatic:
            break;
    }
    return QStringLiteral("auto");
}

std::unique_ptr<IDeviceWatcher> CreateDeviceWatcher(const QString& filter,
                                                    const QStringList& additionalProperties,
                                                    DeviceInformationKind kind,
                                                    const QStringList& interfaces) {
    return std::make_unique<AvahiDeviceWatcher>(filter, additionalProperties, kind,
                                                GetDnssdBackend(), interfaces);
}

QString LastDnssdError() {
    std::lock_guard lock(g_errorMutex);
    return g_lastError;
}

QString CurrentDnssdProblem() {
    std::lock_guard lock(g_errorMutex);
    // When the latest problem is cleared, the one set before it becomes current again.
    return g_problems.empty() ? QString() : g_problems.back().second;
}

// The owner pointer serves only as a key and is not dereferenced. Its entry stays until the same
// owner passes an empty text, so a watcher must clear its problem before it goes.
void NoteDnssdProblem(const void* owner, const QString& text) {
    {
        std::lock_guard lock(g_errorMutex);
        // Removing the old entry first keeps one per owner and moves a repeated report to the end:
        // after A, B, A the list is B, A, and clearing A makes B current.
        std::erase_if(g_problems, [owner](const auto& problem) { return problem.first == owner; });
        if (!text.isEmpty()) g_problems.emplace_back(owner, text);
    }
    if (!text.isEmpty()) qInfo("DNS-SD: %s", qUtf8Printable(text));
}

void NoteDnssdBackendInUse(DnssdBackend backend, const QString& user) {
    qInfo("DNS-SD: the %s uses %s", qUtf8Printable(user),
          qUtf8Printable(StackDescription(backend)));
}

void NoteDnssdFailure(DnssdBackend backend, const QString& reason) {
    const QString text = StackDescription(backend) + QStringLiteral(" failed: ") + reason;
    {
        std::lock_guard lock(g_errorMutex);
        g_lastError = text;
    }
    // Logged after the lock is released, so slow logging does not hold up threads that poll the
    // error texts.
    qWarning("DNS-SD: %s", qUtf8Printable(text));
}

}  // namespace KelmControl::Platform
