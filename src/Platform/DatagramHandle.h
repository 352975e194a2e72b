#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <mutex>
#include <span>

namespace KelmControl::Platform {

// The descriptor of one datagram socket, shared by the socket, its output
// streams and its receive thread. Sends and options come from the UI thread
// while the receive thread reads: the lock keeps every use from touching a
// descriptor that is closed, or reused by another socket, and a close asked
// for while the receive thread still reads waits until it lets go.
class DatagramHandle {
public:
    // Throws std::runtime_error when the system gives no socket. The socket
    // shares its port with other receivers that ask for sharing too, and
    // receives only the groups it joined itself.
    DatagramHandle();
    ~DatagramHandle();
    DatagramHandle(const DatagramHandle&) = delete;
    DatagramHandle& operator=(const DatagramHandle&) = delete;

    // For the receive thread only, between AttachReader and DetachReader.
    int Descriptor() const { return m_fd; }

    // Each throws std::runtime_error once closing began or when the system refuses.
    void ThrowIfClosed();
    void Bind(std::uint16_t port);
    // Membership on one interface; a membership that exists already counts as made.
    void JoinGroup(std::uint32_t group, int interfaceIndex);
    // Leaving a membership that does not exist (or whose interface is gone) is no failure.
    void LeaveGroup(std::uint32_t group, int interfaceIndex);
    void SendTo(std::span<const std::uint8_t> datagram, const sockaddr_in& destination);

    // The receive thread reads the descriptor between these two; a close
    // asked for meanwhile happens in DetachReader.
    void AttachReader();
    void DetachReader();

    // Refuses every further use; the descriptor itself stays open until CloseDescriptor.
    void BeginClose();
    // Closes now, or once the reader has let go. Safe to call more than once.
    void CloseDescriptor();

private:
    // Under m_mutex.
    void CloseNow();

    const int m_fd;
    std::mutex m_mutex;
    bool m_closing = false;         // guarded by m_mutex
    bool m_closeRequested = false;  // guarded by m_mutex
    bool m_readerAttached = false;  // guarded by m_mutex
    bool m_closed = false;          // guarded by m_mutex
};

}  // namespace KelmControl::Platform
