#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "Platform/DeviceWatcher.h"

namespace KelmControl::Platform {

// The DNS-SD stack that new watchers and publishers use, process-wide.
// Automatic takes the system daemon when it answers within about two seconds
// and the embedded stack otherwise. Set it before the first watcher is made.
void SetDnssdBackend(DnssdBackend backend);
DnssdBackend GetDnssdBackend();

// "auto", "daemon" or "embedded" (letter case ignored); nothing for other text.
std::optional<DnssdBackend> ParseDnssdBackend(const QString& text);
// The inverse of ParseDnssdBackend.
QString DnssdBackendName(DnssdBackend backend);

// A device watcher on the chosen back end, browsing on the named network
// interfaces (empty: all).
std::unique_ptr<IDeviceWatcher> CreateDeviceWatcher(const QString& filter,
                                                    const QStringList& additionalProperties,
                                                    DeviceInformationKind kind,
                                                    const QStringList& interfaces = {});

// The text of the last DNS-SD failure ("" when none), naming the back end and
// the reason, for the shell to show.
QString LastDnssdError();

// What keeps discovery from working right now, in the operator's words, with
// what the application does about it; "" while discovery works. Safe from
// any thread; cheap enough to poll.
QString CurrentDnssdProblem();
// Sets (or with "" clears) what keeps the watcher `owner` from discovering.
// The most recent problem of any watcher is the current one.
void NoteDnssdProblem(const void* owner, const QString& text);

// Logs which back end a watcher or publisher ended up on.
void NoteDnssdBackendInUse(DnssdBackend backend, const QString& user);
// Logs a failure and keeps it as the last error.
void NoteDnssdFailure(DnssdBackend backend, const QString& reason);

}  // namespace KelmControl::Platform
