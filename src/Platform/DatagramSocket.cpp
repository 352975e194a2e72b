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
    m_handle->Bind(*port);

    // The thread and the receiver delete themselves when the thread ends, so
    // that nobody ever has to wait for it.
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("Datagram receive"));
    m_receiver = new DatagramReceiver(this, m_handle, m_received, *m_thread);
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start();
    co_return;
}

void DatagramSocket::JoinMulticastGroup(const HostName& group) {
    if (group.Type() != HostName::Kind::Ipv4) {
        throw std::runtime_error("Not an IPv4 group: " + group.RawName().toStdString());
    }
    m_handle->JoinGroup(group.Ipv4Address());
}

QCoro::Task<std::shared_ptr<IOutputStream>> DatagramSocket::GetOutputStreamAsync(
    HostName remoteHostName, QString remoteServiceName) {
    if (remoteHostName.Type() != HostName::Kind::Ipv4) {
        throw std::runtime_error("Not an IPv4 address: " + remoteHostName.RawName().toStdString());
    }
    const auto port = ParsePort(remoteServiceName);
    if (!port || *port == 0) {
        throw std::runtime_error("Not a remote port: " + remoteServiceName.toStdString());
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = htonl(remoteHostName.Ipv4Address());
    destination.sin_port = htons(*port);
    m_handle->ThrowIfClosed();
    co_return std::make_shared<DatagramOutputStream>(m_handle, destination);
}

QCoro::Task<> DatagramSocket::CancelIOAsync() {
    if (!m_thread) co_return;
    co_await StopReceiving(false);
}

void DatagramSocket::Close() {
    m_handle->BeginClose();
    if (m_thread) {
        // The receive thread may be reading: it closes the descriptor itself.
        StopReceiving(true);
    } else {
        m_handle->CloseDescriptor();
    }
}

QFuture<void> DatagramSocket::StopReceiving(bool closeDescriptor) {
    QFuture<void> stopped = m_receiver->RequestStop(closeDescriptor);
    // A quit before the thread's event loop runs still ends it.
    m_thread->quit();
    m_thread = nullptr;
    m_receiver = nullptr;
    return stopped;
}

}  // namespace KelmControl::Platform
