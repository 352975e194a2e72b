#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/DatagramHandle.h"
#include "Platform/DatagramReceivedArgs.h"
#include "Platform/Event.h"
#include "Platform/HostName.h"

class QSocketNotifier;
class QThread;

namespace KelmControl::Platform {

// Lives on a socket's receive thread and raises one event per datagram there,
// from when the thread starts until it ends; then it deletes itself.
// One receive buffer serves every datagram; the sender's and the local
// address are kept between datagrams, so a steady stream from the same units
// allocates nothing.
//
// Everything the two threads share is set up before the thread starts or
// passes under m_mutex: no work is posted across, so the hand-over stays
// visible to the thread sanitizer too.
class DatagramReceiver final : public QObject {
public:
    // Call before the thread starts. The sender is passed to handlers as is.
    DatagramReceiver(void* sender, std::shared_ptr<DatagramHandle> handle,
                     std::shared_ptr<Event<DatagramReceivedArgs>> received, QThread& thread);
    ~DatagramReceiver() override;

    // From the owner's thread, once, just before it quits the receive thread.
    // The future finishes when the thread has stopped reading (and, with
    // closeDescriptor, closed the socket); the receiver is not touched after.
    QFuture<void> RequestStop(bool closeDescriptor);

private:
    // Both on the receive thread.
    void Begin();
    void End();
    void ReadOne();
    const HostName& LocalName(std::uint32_t address);
    const HostName& RemoteName(std::uint32_t address);
    const QString& RemotePortText(std::uint16_t port);

    static constexpr std::size_t BUFFER_SIZE = 64 * 1024;

    void* m_sender;
    std::shared_ptr<DatagramHandle> m_handle;
    std::shared_ptr<Event<DatagramReceivedArgs>> m_received;
    std::mutex m_mutex;
    bool m_closeDescriptor = false;  // guarded by m_mutex
    QPromise<void> m_stopped;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<std::uint8_t> m_buffer;
    std::optional<HostName> m_localName;
    std::optional<HostName> m_remoteName;
    std::optional<std::uint16_t> m_remotePort;
    QString m_remotePortText;
};

}  // namespace KelmControl::Platform
