/*
 * Ties a shared descriptor handle, a receive thread and output streams into one UDP socket.
 * Binding first binds the handle, then starts a thread whose receiver raises the shared event.
 * Streams keep their own reference to the handle, so they may outlive the socket, but their writes
 * fail once it is closed. Cancelling ends only reception and waits for it; closing also refuses
 * sends and does not wait.
 */
#include "Platform/DatagramSocket.h"

#include <arpa/inet.h>

#include <QCoroFuture>
#include <QThread>
#include <optional>
#include <stdexcept>

#include "Platform/DatagramHandle.h"
#include "Platform/DatagramOutputStream.h"
#include "Platform/DatagramReceiver.h"

namespace KelmControl::Platform {

namespace {

// Decimal digits only, 0 to 65535.
std::optional<std::uint16_t> ParsePort(const QString& text) {
    // Five digits keep the value at 99999 or less, so it cannot overflow. "00080" gives 80, while
    // "65536" passes here and fails the range check below.
    if (text.isEmpty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c.unicode() - u'0');
    }
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

DatagramSocket::DatagramSocket()
    : m_handle(std::make_shared<DatagramHandle>()),
      m_received(std::make_shared<Event<DatagramReceivedArgs>>()) {}

DatagramSocket::~DatagramSocket() { Close(); }

QCoro::Task<> DatagramSocket::BindServiceNameAsync(QString localServiceName) {
    const auto port = ParsePort(localServiceName);
    if (!port) throw std::runtime_error("Not a port: " + localServiceName.toStdString());
    if (m_thread) throw std::runtime_error("The socket is bound already");
    // Bound before the thread is created, so a port that is taken leaves no thread behind.
    m_handle->Bind(*port);

    // The thread and the receiver delete themselves when the thread ends, so
    // that nobody ever has to wait for it.
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("Datagram receive"));
    // Must exist before the thread starts, because it begins reading on the thread's started
    // signal.
    auto* receiver = new DatagramReceiver(this, m_handle, m_received, *m_thread);
    // Fetched before the start as well: once the thread runs, the receiver may finish and delete
    // itself at any time.
    m_receiveEnded = receiver->Stopped();
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
    co_return;
}

void DatagramSocket::JoinMulticastGroup(const HostName& group, int interfaceIndex) {
    // IPv4 multicast addresses begin with the bits 1110: 0xE0000001 shifted by 28 gives 0xE and
    // passes, 0xC0000001 gives 0xC and is refused.
    if (group.Type() != HostName::Kind::Ipv4 || (group.Ipv4Address() >> 28) != 0xE) {
        throw std::runtime_error("Not an IPv4 group: " + group.RawName().toStdString());
    }
    if (interfaceIndex <= 0) throw std::runtime_error("No interface to join the group on");
    m_handle->JoinGroup(group.Ipv4Address(), interfaceIndex);
}

void DatagramSocket::LeaveMulticastGroup(const HostName& group, int interfaceIndex) {
    if (group.Type() != HostName::Kind::Ipv4 || interfaceIndex <= 0) return;
    m_handle->LeaveGroup(group.Ipv4Address(), interfaceIndex);
}

QCoro::Task<std::shared_ptr<IOutputStream>> DatagramSocket::GetOutputStreamAsync(
    HostName remoteHostName, QString remoteServiceName) {
    if (remoteHostName.Type() != HostName::Kind::Ipv4) {
        throw std::runtime_error("Not an IPv4 address: " + remoteHostName.RawName().toStdString());
    }
    const auto port = ParsePort(remoteServiceName);
    // Zero is meaningful only when binding, where it asks for a free port; nothing can be sent to
    // it.
    if (!port || *port == 0) {
        throw std::runtime_error("Not a remote port: " + remoteServiceName.toStdString());
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = htonl(remoteHostName.Ipv4Address());
    destination.sin_port = htons(*port);
    // Reports a closed socket now instead of at the first write.
    m_handle->ThrowIfClosed();
    co_return std::make_shared<DatagramOutputStream>(m_handle, destination);
}

QCoro::Task<> DatagramSocket::CancelIOAsync() {
    StopReceiving();
    // Never bound, so there is no reader to wait for.
    if (!m_receiveEnded) co_return;
    // A copy: the socket may be gone by the time the thread has ended.
    const QFuture<void> ended = *m_receiveEnded;
    co_await ended;
}

void DatagramSocket::Close() {
    // Refusing use comes first, so no send can slip in while reception is being stopped.
    m_handle->BeginClose();
    StopReceiving();
    // While the receive thread still reads, the descriptor goes when it lets go.
    m_handle->CloseDescriptor();
}

void DatagramSocket::StopReceiving() {
    if (!m_thread) return;
    // A quit before the thread's event loop runs still ends it.
    m_thread->quit();
    // Only the pointer is dropped, as the thread deletes itself. A repeat call then returns early,
    // while m_receiveEnded stays set so that later cancels still wait for the same end.
    m_thread = nullptr;
}

}  // namespace KelmControl::Platform
