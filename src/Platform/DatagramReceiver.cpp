#include "Platform/DatagramReceiver.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <QSocketNotifier>
#include <QThread>
#include <cstring>

namespace KelmControl::Platform {

DatagramReceiver::DatagramReceiver(void* sender, std::shared_ptr<DatagramHandle> handle,
                                   std::shared_ptr<Event<DatagramReceivedArgs>> received,
                                   QThread& thread)
    : m_sender(sender),
      m_handle(std::move(handle)),
      m_received(std::move(received)),
      m_buffer(BUFFER_SIZE) {
    m_stopped.start();
    moveToThread(&thread);
    // Both signals are emitted on the receive thread itself, with its event dispatcher in place.
    connect(
        &thread, &QThread::started, this, [this] { Begin(); }, Qt::DirectConnection);
    connect(
        &thread, &QThread::finished, this, [this] { End(); }, Qt::DirectConnection);
    connect(&thread, &QThread::finished, this, &QObject::deleteLater);
}

DatagramReceiver::~DatagramReceiver() = default;

QFuture<void> DatagramReceiver::RequestStop(bool closeDescriptor) {
    std::lock_guard lock(m_mutex);
    m_closeDescriptor = closeDescriptor;
    return m_stopped.future();
}

void DatagramReceiver::Begin() {
    m_notifier = std::make_unique<QSocketNotifier>(m_handle->Descriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { ReadOne(); });
}

void DatagramReceiver::End() {
    m_notifier.reset();
    bool closeDescriptor = false;
    {
        std::lock_guard lock(m_mutex);
        closeDescriptor = m_closeDescriptor;
    }
    if (closeDescriptor) m_handle->CloseDescriptor();
    m_stopped.finish();
}

void DatagramReceiver::ReadOne() {
    // One datagram per wake-up, so a flood cannot hold off a stop request.
    sockaddr_in from{};
    iovec io{m_buffer.data(), m_buffer.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t size = ::recvmsg(m_handle->Descriptor(), &message, MSG_DONTWAIT);
    if (size < 0 || (message.msg_flags & MSG_TRUNC) != 0) return;

    std::uint32_t local = INADDR_ANY;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(header), sizeof info);
            local = ntohl(info.ipi_spec_dst.s_addr);
        }
    }

    try {
        const DatagramReceivedArgs args{DataReader(m_buffer.data(), static_cast<std::size_t>(size)),
                                        LocalName(local), RemoteName(ntohl(from.sin_addr.s_addr)),
                                        RemotePortText(ntohs(from.sin_port))};
        m_received->Raise(m_sender, args);
    } catch (...) {
        // An exception must not unwind through the event loop; the datagram is lost.
    }
}

const HostName& DatagramReceiver::LocalName(std::uint32_t address) {
    if (!m_localName || m_localName->Ipv4Address() != address)
        m_localName = HostName::FromIpv4(address);
    return *m_localName;
}

const HostName& DatagramReceiver::RemoteName(std::uint32_t address) {
    if (!m_remoteName || m_remoteName->Ipv4Address() != address) {
        m_remoteName = HostName::FromIpv4(address);
    }
    return *m_remoteName;
}

const QString& DatagramReceiver::RemotePortText(std::uint16_t port) {
    if (m_remotePort != port) {
        m_remotePort = port;
        m_remotePortText = QString::number(port);
    }
    return m_remotePortText;
}

}  // namespace KelmControl::Platform
