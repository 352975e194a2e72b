#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

#include "Platform/DatagramReceivedArgs.h"
#include "Platform/Event.h"
#include "Platform/HostName.h"
#include "Platform/OutputStream.h"

class QThread;

namespace KelmControl::Platform {

class DatagramHandle;

// One IPv4 UDP socket. Received datagrams are raised as MessageReceived on
// one receive thread the socket owns, one at a time. Every other member is
// called from the thread that created the socket; none of them blocks it.
class DatagramSocket {
public:
    // Throws std::runtime_error when the system gives no socket.
    DatagramSocket();
    // Closes the socket.
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    // The sender of the event is this socket.
    Event<DatagramReceivedArgs>& MessageReceived() { return *m_received; }

    // Binds to the decimal port on all IPv4 addresses ("0" picks a free port)
    // and starts receiving. Faults for text that is no port, or when the port is taken.
    QCoro::Task<> BindServiceNameAsync(QString localServiceName);
    // Membership of the group on one interface (by index), which makes the
    // system report it on that interface. Throws std::runtime_error unless the
    // group is an IPv4 multicast address and the interface can join it; a
    // membership that exists already counts as made.
    void JoinMulticastGroup(const HostName& group, int interfaceIndex);
    // Leaving a membership that is not there, or whose interface is gone, is no failure.
    void LeaveMulticastGroup(const HostName& group, int interfaceIndex);
    // Each write on the stream leaves as one datagram from this socket's port.
    // Faults for a name that is no IPv4 address, text that is no port, or a closed socket.
    QCoro::Task<std::shared_ptr<IOutputStream>> GetOutputStreamAsync(HostName remoteHostName,
                                                                     QString remoteServiceName);
    // Stops receiving. Completes, on the calling thread, once no handler of
    // MessageReceived runs any more; sending still works until Close. Every
    // call, also one while another is pending, waits for that same end.
    QCoro::Task<> CancelIOAsync();
    // Refuses every further send at once; the descriptor is closed once the
    // receive thread let go of it. Safe to call more than once, and at any
    // point of a pending CancelIOAsync.
    void Close();

private:
    void StopReceiving();

    std::shared_ptr<DatagramHandle> m_handle;
    std::shared_ptr<Event<DatagramReceivedArgs>> m_received;
    // Deleted by itself, with its receiver, once it has finished.
    QThread* m_thread = nullptr;
    // Finished once the receive thread has let go of the descriptor; empty before Bind.
    std::optional<QFuture<void>> m_receiveEnded;
};

}  // namespace KelmControl::Platform
