#pragma once

#include <avahi-client/client.h>
#include <avahi-core/core.h>

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "Platform/AvahiReceiveBufferPoll.h"
#include "Platform/AvahiTimer.h"
#include "Platform/DeviceWatcher.h"

namespace KelmControl::Platform {

// One DNS-SD stack on an Avahi thread: the system daemon through avahi-client
// or the embedded avahi-core server, as asked. Automatic waits up to
// DAEMON_WAIT for the daemon and falls back to the embedded stack for good.
// A daemon connection that fails is replaced by a new one, so the daemon
// back end resumes by itself when the daemon is back.
// Make, use and free it on the Avahi thread (or once that thread has ended).
class AvahiStack {
public:
    static constexpr std::chrono::milliseconds DAEMON_WAIT{2000};
    static constexpr std::chrono::milliseconds RETRY_DELAY{2000};
    // Per interface; a unit takes about four records (PTR, SRV, TXT, A), so
    // this leaves room for a few thousand units where avahi-core's default
    // of 4,096 stops short of a thousand.
    static constexpr unsigned EMBEDDED_CACHE_ENTRIES = 16384;

    enum class Role { Browse, Publish };

    struct Handlers {
        // The stack takes new browsers or entry groups now.
        std::function<void()> Ready;
        // Free them now; Ready comes again once the stack is back.
        std::function<void()> Lost;
        // The stack gave up; Open tries again.
        std::function<void(const QString& reason)> Failed;
        // The daemon cannot be reached (not running, or gone); the stack
        // keeps trying by itself and says Ready once it answers.
        std::function<void(const QString& reason)> Waiting;
    };

    // interfaces: the network interfaces the embedded stack may use, by
    // name; empty for all. (The daemon serves all of its own; browsers pick.)
    AvahiStack(const AvahiPoll* api, DnssdBackend requested, Role role, QString user,
               Handlers handlers, QStringList interfaces = {});
    ~AvahiStack();

    AvahiStack(const AvahiStack&) = delete;
    AvahiStack& operator=(const AvahiStack&) = delete;

    // Connects, or starts the embedded server, unless that is under way.
    void Open();
    // Replaces the running embedded server by a new one, which asks its
    // questions afresh (Lost, then Ready); nothing on the daemon back end.
    void RenewEmbedded();
    bool IsReady() const { return m_ready; }
    // The ready stack's handle: exactly one is set while ready.
    AvahiClient* Client() const { return m_ready ? m_client : nullptr; }
    AvahiServer* Server() const { return m_ready ? m_server : nullptr; }
    // The back end in use, once chosen. Safe from any thread.
    std::optional<DnssdBackend> Active() const;

private:
    static void OnClientStateChanged(AvahiClient* client, AvahiClientState state, void* self);
    static void OnServerStateChanged(AvahiServer* server, AvahiServerState state, void* self);

    void ConnectDaemon();
    void OnClientState(AvahiClient* client, AvahiClientState state);
    void Retry();
    void FallBackToEmbedded(const QString& reason);
    void StartEmbedded();
    void OnServerState(AvahiServer* server, AvahiServerState state);
    void Choose(DnssdBackend backend);
    void SetReady();
    void SetLost();
    void SetWaiting(const QString& reason);
    bool ChoosingStill() const;

    const AvahiPoll* m_api;
    const DnssdBackend m_requested;
    const Role m_role;
    const QString m_user;
    Handlers m_handlers;
    const QStringList m_interfaces;
    // The embedded server's poll: its mDNS sockets get a larger receive buffer.
    AvahiReceiveBufferPoll m_serverPoll;

    AvahiClient* m_client = nullptr;
    AvahiServer* m_server = nullptr;
    bool m_serverFailed = false;
    bool m_ready = false;
    QString m_lastReason;
    std::atomic<DnssdBackend> m_active{DnssdBackend::Automatic};  // Automatic: not chosen yet

    AvahiTimer m_choiceTimer;
    AvahiTimer m_retryTimer;
};

}  // namespace KelmControl::Platform
