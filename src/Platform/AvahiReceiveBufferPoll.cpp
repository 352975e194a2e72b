/*
 * Wraps a poll API by copying its function table and replacing just watch_new, which enlarges a
 * UDP socket's receive buffer and then makes the watch on the original poll. The other entries
 * stay the original's own, userdata included. Enlarging is best effort: the watch is made whatever
 * the socket calls return.
 */
#include "Platform/AvahiReceiveBufferPoll.h"

#include <sys/socket.h>

#include <QLoggingCategory>
#include <atomic>
#include <cstddef>

namespace KelmControl::Platform {

namespace {

Q_LOGGING_CATEGORY(lcDnssdSockets, "kelm.dnssd.sockets", QtInfoMsg)

bool IsUdpSocket(int fd) {
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM) {
        return false;
    }
    // Datagram sockets exist in other families too, such as Unix ones, so the address family has
    // to be checked as well.
    sockaddr_storage address{};
    socklen_t addressLength = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0) return false;
    return address.ss_family == AF_INET || address.ss_family == AF_INET6;
}

void NoteShortfall(int fd, int granted, int requested) {
    // One flag for the whole process; exchange lets a single caller through even when two threads
    // arrive together.
    static std::atomic<bool> noted{false};
    if (noted.exchange(true)) return;
    qCInfo(lcDnssdSockets,
           "DNS-SD: the kernel gives the mDNS socket %d a receive buffer of %d bytes, not %d "
           "(raise net.core.rmem_max); with many units answering at once some answers wait "
           "for the next query",
           fd, granted, requested);
}

}  // namespace

AvahiReceiveBufferPoll::AvahiReceiveBufferPoll(const AvahiPoll* inner, int requestedBytes)
    : m_api(*inner), m_inner(inner), m_requestedBytes(requestedBytes) {
    // WatchNew casts the AvahiPoll pointer back to this object, which holds only while m_api sits
    // at offset 0.
    static_assert(offsetof(AvahiReceiveBufferPoll, m_api) == 0);
    m_api.watch_new = &WatchNew;
}

int AvahiReceiveBufferPoll::EnlargeReceiveBuffer(int fd, int requestedBytes) {
    if (!IsUdpSocket(fd)) return -1;
    int size = requestedBytes;
    // The result is not checked, as the size read back tells what was granted. With a limit of
    // 212992, a request for 4194304 reads back as 425984; half of that is below the request, so
    // the shortfall is noted.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    int granted = 0;
    socklen_t length = sizeof granted;
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) return -1;
    // Linux reports twice the request, its bookkeeping included.
    if (granted / 2 < requestedBytes) NoteShortfall(fd, granted / 2, requestedBytes);
    return granted;
}

AvahiWatch* AvahiReceiveBufferPoll::WatchNew(const AvahiPoll* api, int fd, AvahiWatchEvent event,
                                             AvahiWatchCallback callback, void* userdata) {
    const auto* self = reinterpret_cast<const AvahiReceiveBufferPoll*>(api);
    EnlargeReceiveBuffer(fd, self->m_requestedBytes);
    return self->m_inner->watch_new(self->m_inner, fd, event, callback, userdata);
}

}  // namespace KelmControl::Platform
