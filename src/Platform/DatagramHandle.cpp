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

int CreateSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) ThrowSystemError("socket", errno);
    // The one option: without it a datagram does not tell on which local address it arrived.
    const int on = 1;
    if (::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
        const int error = errno;
        ::close(fd);
        ThrowSystemError("IP_PKTINFO", error);
    }
    return fd;
}

}  // namespace

DatagramHandle::DatagramHandle() : m_fd(CreateSocket()) {}

DatagramHandle::~DatagramHandle() { CloseDescriptor(); }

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

void DatagramHandle::JoinGroup(std::uint32_t group) {
    std::lock_guard lock(m_mutex);
    if (m_closing) throw std::runtime_error("The socket is closed");
    // Interface chosen by the route to the group, as on any host.
    ip_mreqn request{};
    request.imr_multiaddr.s_addr = htonl(group);
    request.imr_address.s_addr = htonl(INADDR_ANY);
    request.imr_ifindex = 0;
    if (::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
        ThrowSystemError("IP_ADD_MEMBERSHIP", errno);
    }
}

void DatagramHandle::SendTo(std::span<const std::uint8_t> datagram,
                            const sockaddr_in& destination) {
    std::lock_guard lock(m_mutex);
    if (m_closing) throw std::runtime_error("The socket is closed");
    const ssize_t sent =
        ::sendto(m_fd, datagram.data(), datagram.size(), 0,
                 reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    if (sent < 0) ThrowSystemError("sendto", errno);
    if (static_cast<std::size_t>(sent) != datagram.size()) {
        throw std::runtime_error("sendto: datagram cut short");
    }
}

void DatagramHandle::BeginClose() {
    std::lock_guard lock(m_mutex);
    m_closing = true;
}

void DatagramHandle::CloseDescriptor() {
    std::lock_guard lock(m_mutex);
    m_closing = true;
    if (m_closed) return;
    m_closed = true;
    ::close(m_fd);
}

}  // namespace KelmControl::Platform
