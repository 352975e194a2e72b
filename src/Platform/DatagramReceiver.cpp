/*
 * Waits for a socket to become readable, takes up to a batch of datagrams with one system call and
 * raises an event for each. The constructor runs on the creating thread and attaches to the
 * handle; after that, the thread's started and finished signals drive Begin and End. Handlers run
 * synchronously inside the read loop, so the buffers are not reused until they return. End
 * detaches from the handle and then completes the promise that others wait on.
 */
#include "Platform/DatagramReceiver.h"

#include <arpa/inet.h>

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
      m_buffers(new std::uint8_t[BATCH * SLOT_SIZE]) {
    m_senders.reserve(64);
    m_stopped.start();
    // Attached before the thread runs, so a close requested in between waits for End instead of
    // pulling the descriptor away from Begin.
    m_handle->AttachReader();
    moveToThread(&thread);
    // Both signals are emitted on the receive thread itself, with its event dispatcher in place.
    connect(
        &thread, &QThread::started, this, [this] { Begin(); }, Qt::DirectConnection);
    connect(
        &thread, &QThread::finished, this, [this] { End(); }, Qt::DirectConnection);
    connect(&thread, &QThread::finished, this, &QObject::deleteLater);
}

DatagramReceiver::~DatagramReceiver() = default;

void DatagramReceiver::Begin() {
    // Created here rather than in the constructor, because a notifier has to be made and used on
    // the thread whose event loop serves it.
    m_notifier = std::make_unique<QSocketNotifier>(m_handle->Descriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { ReadBatch(); });
}

void DatagramReceiver::End() {
    // The notifier goes first, since detaching may close the descriptor it watches. The promise
    // finishes last, so whoever waits on it finds the descriptor already released.
    m_notifier.reset();
    m_handle->DetachReader();
    m_stopped.finish();
}

void DatagramReceiver::ReadBatch() {
    for (unsigned i = 0; i < BATCH; ++i) {
        m_vectors[i] = iovec{m_buffers.get() + i * SLOT_SIZE, SLOT_SIZE};
        msghdr& header = m_messages[i].msg_hdr;
        // The previous call overwrote the name and control lengths and the flags, so every header
        // is rebuilt before each read.
        header = msghdr{};
        header.msg_name = &m_from[i];
        header.msg_namelen = sizeof(sockaddr_in);
        header.msg_iov = &m_vectors[i];
        header.msg_iovlen = 1;
        header.msg_control = m_control[i].bytes;
        header.msg_controllen = CONTROL_SIZE;
        m_messages[i].msg_len = 0;
    }
    // A failed call returns -1 and the loop below does nothing. Datagrams beyond the batch stay
    // queued, and the notifier fires again for them.
    const int count =
        ::recvmmsg(m_handle->Descriptor(), m_messages.data(), BATCH, MSG_DONTWAIT, nullptr);
    for (int i = 0; i < count; ++i) Deliver(m_messages[static_cast<std::size_t>(i)]);
}

void DatagramReceiver::Deliver(const mmsghdr& message) {
    msghdr header = message.msg_hdr;
    // A cut datagram is dropped, so handlers never see partial content.
    if ((header.msg_flags & MSG_TRUNC) != 0) return;
    std::uint32_t local = INADDR_ANY;
    for (cmsghdr* control = CMSG_FIRSTHDR(&header); control;
         control = CMSG_NXTHDR(&header, control)) {
        if (control->cmsg_level == IPPROTO_IP && control->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            // Copied out because control data is not guaranteed to be aligned for the struct.
            std::memcpy(&info, CMSG_DATA(control), sizeof info);
            local = ntohl(info.ipi_spec_dst.s_addr);
        }
    }
    const auto* from = static_cast<const sockaddr_in*>(header.msg_name);
    try {
        const Sender& sender = SenderOf(ntohl(from->sin_addr.s_addr), ntohs(from->sin_port));
        // The names are copied into the arguments, so a later clearing of either cache cannot
        // affect them; the payload is only viewed.
        const DatagramReceivedArgs args{
            DataReader(static_cast<const std::uint8_t*>(header.msg_iov->iov_base), message.msg_len),
            LocalName(local), sender.address, sender.port};
        m_received->Raise(m_sender, args);
    } catch (...) {
        // An exception must not unwind through the event loop; the datagram is lost.
    }
}

const HostName& DatagramReceiver::LocalName(std::uint32_t address) {
    if (const auto known = m_localNames.find(address); known != m_localNames.end())
        return known->second;
    // The machine's own addresses: few, unless they keep changing.
    if (m_localNames.size() >= MAX_KNOWN_SENDERS) m_localNames.clear();
    return m_localNames.emplace(address, HostName::FromIpv4(address)).first->second;
}

const DatagramReceiver::Sender& DatagramReceiver::SenderOf(std::uint32_t address,
                                                           std::uint16_t port) {
    // The port fills the low 16 bits, so each address and port pair has its own key: address 2
    // with port 16 gives 0x20010.
    const std::uint64_t key = std::uint64_t{address} << 16 | port;
    if (const auto known = m_senders.find(key); known != m_senders.end()) return known->second;
    // Clearing invalidates references returned earlier, so a result must not be kept past the next
    // lookup.
    if (m_senders.size() >= MAX_KNOWN_SENDERS) m_senders.clear();
    return m_senders.emplace(key, Sender{HostName::FromIpv4(address), QString::number(port)})
        .first->second;
}

}  // namespace KelmControl::Platform
