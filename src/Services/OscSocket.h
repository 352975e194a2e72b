#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "Platform/Dispatcher.h"

namespace KelmControl::Services {

// The OSC service's IPv4 UDP socket. A receive thread of its own drains the
// system's buffer at once into a queue, so that a flood is not dropped by the
// system while the UI thread works through it; the queue keeps the newest
// MAX_QUEUED_BYTES and drops the oldest beyond. Sends and reads of the queue
// are the UI thread's. (A datagram counts its bytes and a small fixed cost.)
class OscSocket : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype MAX_QUEUED_BYTES = 16 << 20;

    struct Datagram {
        QByteArray Bytes;
        QHostAddress From;
        quint16 Port = 0;
    };

    // What a queued datagram costs beside its bytes (the array's header, the
    // address, the queue's share), so that a flood of tiny ones is bounded too.
    static constexpr qsizetype ENTRY_COST = 96;

    // Built on the UI thread, whose dispatcher carries the wake-ups.
    explicit OscSocket(qsizetype maxQueuedBytes = MAX_QUEUED_BYTES,
                       std::shared_ptr<Platform::IDispatcher> dispatcher =
                           Platform::Dispatcher::ForCurrentThread());
    // Ends the receive thread and waits for it.
    ~OscSocket() override;
    OscSocket(const OscSocket&) = delete;
    OscSocket& operator=(const OscSocket&) = delete;

    // Who is heard: called on the receive thread, so it reads only what it holds.
    using Filter = std::function<bool(const QHostAddress&)>;

    // Binds to an IPv4 address and port (0: any port) and starts receiving
    // what `admits` lets in (everything without one); the system's reason
    // when it cannot.
    std::optional<QString> Bind(const QHostAddress& address, quint16 port, Filter admits = {});
    quint16 Port() const { return m_port; }
    QHostAddress Address() const { return m_address; }

    // Hands up to `max` queued datagrams to `handler`, oldest first; how many.
    // Raises ReadyRead again on a later turn while more wait.
    int Read(int max, const std::function<void(const Datagram&)>& handler);
    // Sends one datagram to an IPv4 address; false when it could not leave.
    bool Send(const QByteArray& datagram, const QHostAddress& to, quint16 port);
    // Datagrams dropped because the queue was full, since Bind.
    quint64 Dropped() const;
    // Datagrams waiting in the queue now.
    qsizetype Queued() const;

signals:
    // Datagrams wait in the queue (on the UI thread, through its dispatcher).
    void ReadyRead();

private:
    void Receive();
    void WakeReader();

    // Held weakly by the wake-ups posted to the UI thread, which may run
    // after the socket is gone; made and dropped on the UI thread.
    struct Token {
        explicit Token(OscSocket* socket) : Owner(socket) {}
        OscSocket* const Owner;
    };

    const qsizetype m_maxQueuedBytes;
    const std::shared_ptr<Platform::IDispatcher> m_dispatcher;
    const std::shared_ptr<Token> m_token;
    const std::weak_ptr<Token> m_weakToken;
    int m_fd = -1;
    int m_stopFd = -1;
    quint16 m_port = 0;
    QHostAddress m_address;
    Filter m_admits;
    std::thread m_thread;

    mutable std::mutex m_lock;
    std::deque<Datagram> m_queue;     // guarded by m_lock
    qsizetype m_queuedBytes = 0;      // guarded by m_lock
    bool m_wakePosted = false;        // guarded by m_lock
    quint64 m_dropped = 0;            // guarded by m_lock
};

}  // namespace KelmControl::Services
