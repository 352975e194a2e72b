#include "Platform/AvahiStack.h"

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-core/log.h>

#include <QLoggingCategory>
#include <mutex>

#include "Platform/AvahiGroupFreeDispatch.h"
#include "Platform/DnssdBackendChoice.h"

namespace KelmControl::Platform {

namespace {

// avahi-core writes to stderr unless given a log function; its messages stay
// available under this category (off by default).
Q_LOGGING_CATEGORY(lcAvahiCore, "kelm.dnssd.avahi-core", QtWarningMsg)

void LogFromAvahiCore(AvahiLogLevel level, const char* text) {
    // Lower Avahi levels are more severe: errors and warnings go out as info, notices and below as
    // debug.
    if (level <= AVAHI_LOG_WARN) {
        qCInfo(lcAvahiCore, "%s", text);
    } else {
        qCDebug(lcAvahiCore, "%s", text);
    }
}

// The log function is global to avahi-core, so one installation serves every stack in the process.
void InstallAvahiCoreLog() {
    static std::once_flag once;
    std::call_once(once, [] { avahi_set_log_function(&LogFromAvahiCore); });
}

}  // namespace

AvahiStack::AvahiStack(const AvahiPoll* api, DnssdBackend requested, Role role, QString user,
                       Handlers handlers, QStringList interfaces)
    : m_api(api),
      m_requested(requested),
      m_role(role),
      m_user(std::move(user)),
      m_handlers(std::move(handlers)),
      m_interfaces(std::move(interfaces)),
      m_serverPoll(api),
      m_choiceTimer(api,
                    [this] {
                        // This runs from the timer, outside the client's callback, so the client
                        // may be freed. It has to go first, or a late answer from the daemon could
                        // still choose it beside the embedded server.
                        if (m_client) avahi_client_free(m_client);
                        m_client = nullptr;
                        FallBackToEmbedded(QStringLiteral("no daemon answered in time"));
                    }),
      m_retryTimer(api, [this] { Retry(); }) {}

// The handles are freed in the body because the members, among them the poll the server runs on,
// are destroyed only afterwards.
AvahiStack::~AvahiStack() {
    if (m_client) avahi_client_free(m_client);
    if (m_server) {
        avahi_server_free(m_server);
        UnregisterEmbeddedServer(m_server);
    }
}

std::optional<DnssdBackend> AvahiStack::Active() const {
    // One read of the atomic, so the value tested is the value returned even if the Avahi thread
    // changes it meanwhile.
    const DnssdBackend active = m_active;
    if (active == DnssdBackend::Automatic) return std::nullopt;
    return active;
}

void AvahiStack::Open() {
    // A failed server still occupies m_server; without this cleanup the check below would take it
    // for a running stack and return.
    if (m_serverFailed) {
        avahi_server_free(m_server);
        UnregisterEmbeddedServer(m_server);
        m_server = nullptr;
        m_serverFailed = false;
    }
    if (m_client || m_server) return;
    // An automatic request that once fell back goes straight to the embedded server here, without
    // waiting for the daemon again.
    if (m_requested == DnssdBackend::Embedded || m_active == DnssdBackend::Embedded) {
        StartEmbedded();
    } else {
        ConnectDaemon();
    }
}

void AvahiStack::RenewEmbedded() {
    if (!m_server) return;
    SetLost();
    avahi_server_free(m_server);
    UnregisterEmbeddedServer(m_server);
    m_server = nullptr;
    m_serverFailed = false;
    StartEmbedded();
}

bool AvahiStack::ChoosingStill() const {
    // Both tests are needed: with the daemon requested outright, m_active is also Automatic until
    // the daemon first answers, yet there must be no fallback.
    return m_requested == DnssdBackend::Automatic && m_active == DnssdBackend::Automatic;
}

void AvahiStack::ConnectDaemon() {
    // Open may get here while a retry is pending; left armed, that retry would free the client
    // made below.
    m_retryTimer.Cancel();
    int error = 0;
    // With AVAHI_CLIENT_NO_FAIL a missing daemon is no error: the client is created in the
    // connecting state and waits for it. A null result therefore means some other failure.
    AvahiClient* client =
        avahi_client_new(m_api, AVAHI_CLIENT_NO_FAIL, &OnClientStateChanged, this, &error);
    if (!client) {
        const QString reason = QString::fromUtf8(avahi_strerror(error));
        if (ChoosingStill()) {
            FallBackToEmbedded(reason);
            return;
        }
        // Retries repeat every RETRY_DELAY, so a failure is noted only when its reason differs
        // from the last one.
        if (reason != m_lastReason) {
            NoteDnssdFailure(DnssdBackend::Daemon, reason + QStringLiteral("; retrying"));
            m_lastReason = reason;
        }
        SetWaiting(reason);
        m_retryTimer.Start(RETRY_DELAY);
        return;
    }
    m_client = client;
    // The callback may already have reported a usable daemon inside avahi_client_new, and then
    // there is nothing left to time.
    if (ChoosingStill() && !m_ready) m_choiceTimer.Start(DAEMON_WAIT);
}

void AvahiStack::OnClientStateChanged(AvahiClient* client, AvahiClientState state, void* self) {
    static_cast<AvahiStack*>(self)->OnClientState(client, state);
}

void AvahiStack::OnClientState(AvahiClient* client, AvahiClientState state) {
    // The first call comes from inside avahi_client_new, before it returns.
    m_client = client;
    switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            m_choiceTimer.Cancel();
            m_lastReason.clear();
            Choose(DnssdBackend::Daemon);
            SetReady();
            break;
        case AVAHI_CLIENT_FAILURE: {
            m_choiceTimer.Cancel();
            const QString reason = QString::fromUtf8(avahi_strerror(avahi_client_errno(client)));
            // Lost goes out while the client still exists, so the owner can free its browsers or
            // groups before Retry frees the client.
            SetLost();
            // Retry reads this reason to tell a failure during the choice, which falls back, from
            // one after it, which reconnects.
            m_lastReason = reason;
            if (!ChoosingStill()) {
                NoteDnssdFailure(DnssdBackend::Daemon, reason + QStringLiteral("; reconnecting"));
                SetWaiting(reason);
            }
            // The client cannot be freed inside its own callback.
            m_retryTimer.Start(std::chrono::milliseconds(0));
            break;
        }
        case AVAHI_CLIENT_CONNECTING:
            // The same client reconnects by itself when the daemon returns, so no retry is armed.
            // On the first connection nothing was ready and SetLost does nothing.
            SetLost();
            // While choosing, the fallback to the embedded stack comes soon.
            if (!ChoosingStill()) SetWaiting(QStringLiteral("the daemon is not running"));
            break;
        case AVAHI_CLIENT_S_REGISTERING:
        case AVAHI_CLIENT_S_COLLISION:
            // The daemon answers; it takes browsers once it runs.
            m_choiceTimer.Cancel();
            // This settles the choice before the daemon is ready, so a slow registration no longer
            // leads to the embedded server.
            Choose(DnssdBackend::Daemon);
            break;
    }
}

void AvahiStack::Retry() {
    // Set after a client failure, null when avahi_client_new itself had failed.
    if (m_client) {
        avahi_client_free(m_client);
        m_client = nullptr;
    }
    if (ChoosingStill() && !m_lastReason.isEmpty()) {
        FallBackToEmbedded(m_lastReason);
    } else {
        ConnectDaemon();
    }
}

void AvahiStack::FallBackToEmbedded(const QString& reason) {
    qInfo("DNS-SD: the system daemon cannot be reached (%s)", qUtf8Printable(reason));
    StartEmbedded();
}

void AvahiStack::StartEmbedded() {
    InstallAvahiCoreLog();
    AvahiServerConfig config;
    avahi_server_config_init(&config);
    config.use_ipv4 = 1;
    config.use_ipv6 = 0;  // units are controlled over IPv4
    config.publish_hinfo = 0;
    config.publish_addresses = 0;
    config.publish_workstation = 0;
    config.publish_domain = 0;
    config.enable_wide_area = 0;
    config.disable_publishing = m_role == Role::Browse ? 1 : 0;
    config.n_cache_entries_max = EMBEDDED_CACHE_ENTRIES;
    for (const QString& name : m_interfaces) {
        // The list copies the text, so the temporary may go; each call returns the new head, which
        // must be kept.
        config.allow_interfaces =
            avahi_string_list_add(config.allow_interfaces, name.toUtf8().constData());
    }
    int error = 0;
    AvahiServer* server =
        avahi_server_new(m_serverPoll.Api(), &config, &OnServerStateChanged, this, &error);
    // The server holds its own copy of the configuration, so this one is freed whether or not the
    // start succeeded.
    avahi_server_config_free(&config);
    if (!server) {
        const QString reason = QString::fromUtf8(avahi_strerror(error));
        NoteDnssdFailure(DnssdBackend::Embedded, reason);
        if (m_handlers.Failed) m_handlers.Failed(reason);
        return;
    }
    m_server = server;
    RegisterEmbeddedServer(server);
    Choose(DnssdBackend::Embedded);
    // Browsing needs no registered host name; publishing waits for RUNNING.
    if (m_role == Role::Browse) SetReady();
}

void AvahiStack::OnServerStateChanged(AvahiServer* server, AvahiServerState state, void* self) {
    static_cast<AvahiStack*>(self)->OnServerState(server, state);
}

void AvahiStack::OnServerState(AvahiServer* server, AvahiServerState state) {
    // The first call comes from inside avahi_server_new, before it returns.
    m_server = server;
    switch (state) {
        case AVAHI_SERVER_RUNNING:
            // In the Browse role StartEmbedded has reported Ready itself.
            if (m_role == Role::Publish) SetReady();
            break;
        case AVAHI_SERVER_COLLISION: {
            // Derives the next name to try, for example "unit" becomes "unit-2"; setting it starts
            // registration again. The string belongs to the caller and goes back through
            // avahi_free.
            char* alternative = avahi_alternative_host_name(avahi_server_get_host_name(server));
            avahi_server_set_host_name(server, alternative);
            avahi_free(alternative);
            break;
        }
        case AVAHI_SERVER_FAILURE: {
            const QString reason = QString::fromUtf8(avahi_strerror(avahi_server_errno(server)));
            SetLost();
            // Nothing retries an embedded server by itself; the next Open replaces it.
            m_serverFailed = true;
            NoteDnssdFailure(DnssdBackend::Embedded, reason);
            if (m_handlers.Failed) m_handlers.Failed(reason);
            break;
        }
        case AVAHI_SERVER_INVALID:
        case AVAHI_SERVER_REGISTERING:
            break;
    }
}

void AvahiStack::Choose(DnssdBackend backend) {
    // A reconnect to the same back end is not noted again.
    if (m_active == backend) return;
    m_active = backend;
    NoteDnssdBackendInUse(backend, m_user);
}

void AvahiStack::SetReady() {
    if (m_ready) return;
    // Set before the handler runs, because Client and Server return null until then.
    m_ready = true;
    if (m_handlers.Ready) m_handlers.Ready();
}

void AvahiStack::SetWaiting(const QString& reason) {
    if (m_handlers.Waiting) m_handlers.Waiting(reason);
}

void AvahiStack::SetLost() {
    if (!m_ready) return;
    // Cleared first, so Client and Server already return null inside the Lost handler.
    m_ready = false;
    if (m_handlers.Lost) m_handlers.Lost();
}

}  // namespace KelmControl::Platform
