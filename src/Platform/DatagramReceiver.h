#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "Platform/DatagramHandle.h"
#include "Platform/DatagramReceivedArgs.h"
#include "Platform/Event.h"
#include "Platform/HostName.h"

class QSocketNotifier;
class QThread;

namespace KelmControl::Platform {

// Lives on a socket's receive thread and raises one event per datagram there,
// from when the thread starts until it ends; then it deletes itself.
// Datagrams are read in batches into buffers made once; the names of senders
// and local addresses are kept, so a steady stream from known units
// allocates nothing.
//
// Everything the two threads share is set up before the thread starts or
// passes through the handle's lock and the promise: no work is posted
// across, so the hand-over stays visible to the thread sanitizer too.
class DatagramReceiver final : public QObject {
public:
    // Call before the thread starts. The sender is passed to handlers as is.
    DatagramReceiver(void* sender, std::shared_ptr<DatagramHandle> handle,
                     std::shared_ptr<Event<DatagramReceivedArgs>> received, QThread& thread);
    ~DatagramReceiver() override;

    // Finishes once the thread has stopped reading and let go of the descriptor.
    QFuture<void> Stopped() { return m_stopped.future(); }

private:
    struct Sender {
        HostName address;
        QString port;
    };

    // All on the receive thread.
    void Begin();
    void End();
    void ReadBatch();
    void Deliver(const mmsghdr& message);
    const HostName& LocalName(std::uint32_t address);
    const Sender& SenderOf(std::uint32_t address, std::uint16_t port);

    // A bound per wake-up, so that a flood cannot hold off a stop request.
    static constexpr unsigned BATCH = 32;
    // The largest IPv4 datagram fits; the pages of a slot are touched only as far as it is used.
    static constexpr std::size_t SLOT_SIZE = 64 * 1024;
    // A flood of spoofed senders must not grow the cache without bound.
    static constexpr std::size_t MAX_KNOWN_SENDERS = 1024;
    static constexpr std::size_t CONTROL_SIZE = CMSG_SPACE(sizeof(in_pktinfo));

    void* m_sender;
    std::shared_ptr<DatagramHandle> m_handle;
    std::shared_ptr<Event<DatagramReceivedArgs>> m_received;
    QPromise<void> m_stopped;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<std::uint8_t[]> m_buffers;
    std::array<mmsghdr, BATCH> m_messages{};
    std::array<iovec, BATCH> m_vectors{};
    std::array<sockaddr_in, BATCH> m_from{};
    struct alignas(cmsghdr) Control {
        char bytes[CONTROL_SIZE];
    };
    std::array<Control, BATCH> m_control{};
    std::unordered_map<std::uint64_t, Sender> m_senders;
    // One per local address: with units on several interfaces they alternate.
    std::unordered_map<std::uint32_t, HostName> m_localNames;
};

}  // namespace KelmControl::Platform
