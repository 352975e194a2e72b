/*
 * Owns one non-blocking UDP descriptor and runs each bind, membership change, send and close under
 * one mutex. Closing takes two steps: m_closing refuses further use, while m_closeRequested asks
 * for the descriptor itself to be closed. If a reader is attached at that moment, the close is
 * left to DetachReader; otherwise it happens at once. System failures become exceptions that carry
 * the errno text.
 */
#include "Platform/DatagramHandle.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace KelmControl::Platform {

namespace {

[[noreturn]] void ThrowSystemError(const char* what, int error) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(error));
}

void SetOption(int fd, int level, int name, int value, const char* what) {
    if (::setsockopt(fd, level, name, &value, sizeof value) != 0) {
        // Saved first, because close may overwrite errno. The descriptor is closed here since a
        // throwing constructor never reaches the destructor.
        const int error = errno;
        ::close(fd);
        ThrowSystemError(what, error);
    }
}

int CreateSocket() {
    // Non-blocking matters for sends too: they hold the mutex, and a blocking one would stall
    // every other user of the handle.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) ThrowSystemError("socket", errno);
    // Without it a datagram does not tell on which local address it arrived.
    SetOption(fd, IPPROTO_IP, IP_PKTINFO, 1, "IP_PKTINFO");
    // As multicast receivers do, so that another listener on this host gets
    // its own copy; a program holding the port without sharing still keeps it.
    SetOption(fd, SOL_SOCKET, SO_REUSEADDR, 1, "SO_REUSEADDR");
    // Otherwise the port would also receive groups that other programs joined,
    // and on interfaces the operator left out.
    SetOption(fd, IPPROTO_IP, IP_MULTICAST_ALL, 0, "IP_MULTICAST_ALL");
    return fd;
}

ip_mreqn Membership(std::uint32_t group, int interfaceIndex) {
    ip_mreqn request{};
    // Groups are passed around in host byte order and converted only here. The interface index
    // selects the interface, so the address field stays unspecified.
    request.imr_multiaddr.s_addr = htonl(group);
    request.imr_address.s_addr = htonl(INADDR_ANY);
    request.imr_ifindex = interfaceIndex;
    return request;
}

}  // namespace

DatagramHandle::DatagramHandle() : m_fd(CreateSocket()) {}

DatagramHandle::~DatagramHandle() {
    std::lock_guard lock(m_mutex);
    CloseNow();
}

// The answer holds only for this moment; SendTo checks again under its own lock.
void DatagramHandle::ThrowIfClosed() {
    std::lock_guard lock(m_mutex);
    if (m_closing) throw std::runtime_error("The socket is closed");
}

void DatagramHandle::Bind(std::uint16_t port) {
    std::lock_guard lock(m_mutex);
    if (m_closing) throw std::runtime_error("The socket is closed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ThrowSystemError("bind", errno);
    }
}

void DatagramHandle::JoinGroup(std::uint32_t group, int interfaceIndex) {
    std::lock_guard lock(m_mutex);
    if (m_closing) throw std::runtime_error("The socket is closed");
    const ip_mreqn request = Membership(group, interfaceIndex);
    // EADDRINUSE means that this socket already has the membership, so joining twice succeeds.
    if (::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0 &&
        errno != EADDRINUSE) {
        ThrowSystemError("IP_ADD_MEMBERSHIP", errno);
    }
}

void DatagramHandle::LeaveGroup(std::uint32_t group, int interfaceIndex) {
    std::lock_guard lock(m_mutex);
    if (m_closing) return;
    const ip_mreqn request = Membership(group, interfaceIndex);
    if (::setsockopt(m_fd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof request) != 0 &&
        errno != EADDRNOTAVAIL && errno != ENODEV) {
        ThrowSystemError("IP_DROP_MEMBERSHIP", errno);
    }
}

void DatagramHandle::SendTo(std::span<const std::uint8_t> datagram,
                            const sockaddr_in& destination) {
    std::lock_guard lock(m_mutex);
    if (m_closing) throw std::runtime_error("The socket is closed");
    // With a full send buffer the call fails at once instead of waiting, and that surfaces as an
    // exception like any other error.
    const ssize_t sent =
        ::sendto(m_fd, datagram.data(), datagram.size(), 0,
                 reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    if (sent < 0) ThrowSystemError("sendto", errno);
    if (static_cast<std::size_t>(sent) != datagram.size()) {
        throw std::runtime_error("sendto: datagram cut short");
    }
}

void DatagramHandle::AttachReader() {
    std::lock_guard lock(m_mutex);
    m_readerAttached = true;
}

void DatagramHandle::DetachReader() {
    std::lock_guard lock(m_mutex);
    m_readerAttached = false;
    // Tests m_closeRequested, not m_closing: after BeginClose alone the descriptor must stay open.
    if (m_closeRequested) CloseNow();
}

void DatagramHandle::BeginClose() {
    std::lock_guard lock(m_mutex);
    m_closing = true;
}

void DatagramHandle::CloseDescriptor() {
    std::lock_guard lock(m_mutex);
    m_closing = true;
    m_closeRequested = true;
    if (!m_readerAttached) CloseNow();
}

// Callers hold the mutex, which is not recursive, so this must not lock it again. m_closed makes a
// repeat call harmless; a second close could hit an unrelated descriptor that has since been given
// the same number.
void DatagramHandle::CloseNow() {
    m_closing = true;
    if (m_closed) return;
    m_closed = true;
    ::close(m_fd);
}

}  // namespace KelmControl::Platform
