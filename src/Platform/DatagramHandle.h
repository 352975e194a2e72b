#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <mutex>
#include <span>

namespace KelmControl::Platform {

// The descriptor of one datagram socket, shared by the socket, its output
// streams and its receive thread. Sends and options come from the UI thread
// while the receive thread may close the descriptor: the lock keeps every use
// from touching a descriptor that is closed, or reused by another socket.
class DatagramHandle {
public:
    // Throws std::runtime_error when the system gives no socket.
    DatagramHandle();
    ~DatagramHandle();
    DatagramHandle(const DatagramHandle&) = delete;
    DatagramHandle& operator=(const DatagramHandle&) = delete;

    // For the receive thread only, which stops reading before it closes.
    int Descriptor() const { return m_fd; }

    // Each throws std::runtime_error once closing began or when the system refuses.
    void ThrowIfClosed();
    void Bind(std::uint16_t port);
    void JoinGroup(std::uint32_t group);
    void SendTo(std::span<const std::uint8_t> datagram, const sockaddr_in& destination);

    // Refuses every further use; the descriptor itself stays open until CloseDescriptor.
    void BeginClose();
    void CloseDescriptor();

private:
    const int m_fd;
    std::mutex m_mutex;
    bool m_closing = false;  // guarded by m_mutex
    bool m_closed = false;   // guarded by m_mutex
};

}  // namespace KelmControl::Platform
