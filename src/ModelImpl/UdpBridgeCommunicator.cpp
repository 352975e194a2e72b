/*
 * Takes one UDP socket through start, stop and settings changes, and passes its datagrams on to
 * subscribers. The three lifecycle calls wait for the same async lock and then work through
 * StartLocked and StopLocked, so a settings change runs its stop and start with no other lifecycle
 * call in between. Datagrams go another way: the socket's handler counts them and raises the
 * shared event without that lock. To send, a caller gets a stream on the current socket and hands
 * it to SendDatagram.
 */
#include "ModelImpl/UdpBridgeCommunicator.h"

#include <span>
#include <stdexcept>

#include "Common/Defs.h"
#include "Platform/NetworkInterfaces.h"

namespace KelmControl::ModelImpl {

namespace {

// On the receive thread, once per datagram. Nothing escapes: a bad datagram
// or a failing subscriber loses this datagram only.
void OnMessageReceived(Platform::Event<Model::MessageReceivedArgs>& datagramReceived, void* sender,
                       const Platform::DatagramReceivedArgs& message) noexcept {
    try {
        Platform::DataReader reader = message.reader;
        // The multi-byte header fields are little-endian on the wire, so the order is set before a
        // subscriber reads.
        reader.SetByteOrder(Platform::ByteOrder::LittleEndian);
        if (!datagramReceived.HasSubscribers()) return;
        const Model::MessageReceivedArgs args{reader, message.localAddress, message.remoteAddress,
                                              message.remotePort};
        datagramReceived.Raise(sender, args);
    } catch (...) {
    }
}

Model::MulticastSettings DefaultSettings() {
    return {Platform::HostName(Common::Defs::DefaultMulticastIp),
            Common::Defs::DefaultMulticastPort,
            {}};
}

}  // namespace

UdpBridgeCommunicator::UdpBridgeCommunicator() : UdpBridgeCommunicator(&DefaultSettings) {}

UdpBridgeCommunicator::UdpBridgeCommunicator(SettingsSource settings)
    : m_settingsSource(std::move(settings)),
      m_settings(DefaultSettings()),
      m_datagramReceived(std::make_shared<Platform::Event<Model::MessageReceivedArgs>>()),
      m_received(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

UdpBridgeCommunicator::~UdpBridgeCommunicator() {
    if (m_socket) m_socket->MessageReceived().Unsubscribe(m_subscription);
}

QCoro::Task<> UdpBridgeCommunicator::Start() {
    const auto guard = co_await m_lifecycle.Lock();
    co_await StartLocked();
}

QCoro::Task<> UdpBridgeCommunicator::Stop() {
    const auto guard = co_await m_lifecycle.Lock();
    co_await StopLocked();
}

// Without an earlier Start, StopLocked throws and StartLocked is not reached, so new settings do
// not open a socket that nobody started.
QCoro::Task<> UdpBridgeCommunicator::OnMulticastSettingsChanged() {
    const auto guard = co_await m_lifecycle.Lock();
    co_await StopLocked();
    co_await StartLocked();
}

QCoro::Task<> UdpBridgeCommunicator::StartLocked() {
    // Set before the bind is tried, so that after a failed start Stop does not throw and a
    // settings change tries to bind again.
    m_started = true;
    // Already bound: a repeated Start only updates the memberships and does not ask for the
    // settings again.
    if (m_socket) {
        RefreshMemberships();
        co_return;
    }
    std::shared_ptr<Platform::DatagramSocket> socket;
    try {
        m_settings = m_settingsSource();
        socket = std::make_shared<Platform::DatagramSocket>();
        // Subscribed before the bind, so that a datagram arriving right after it finds the handler
        // in place.
        m_subscription = socket->MessageReceived().Subscribe(
            [datagramReceived = m_datagramReceived, received = m_received,
             sender = static_cast<void*>(this)](void*,
                                                const Platform::DatagramReceivedArgs& message) {
                received->fetch_add(1, std::memory_order_relaxed);
                OnMessageReceived(*datagramReceived, sender, message);
            });
        co_await socket->BindServiceNameAsync(m_settings.port);
    } catch (...) {
        // Nothing to keep: the next start tries again from the beginning.
        if (socket) socket->Close();
        m_error.Raise(this, SOCKET_ERROR);
        co_return;
    }
    // Stored only after the bind succeeded, so IsRunning and GetOutputStreamFor do not see a
    // socket that is still being set up.
    m_socket = std::move(socket);
    const Platform::HostName& group = m_settings.group;
    // An IPv4 multicast address has 1110 as its top four bits: a first octet of 239 (0xEF) gives
    // 0xE and passes, 192 (0xC0) gives 0xC and does not.
    if (group.Type() != Platform::HostName::Kind::Ipv4 || (group.Ipv4Address() >> 28) != 0xE) {
        // Bound, so units can still be reached and answer by unicast; no retry would help.
        m_error.Raise(this, SOCKET_ERROR);
        co_return;
    }
    m_memberships =
        std::make_unique<Platform::MulticastMemberships>(*m_socket, group, m_settings.interfaces);
    RefreshMemberships();
}

QCoro::Task<> UdpBridgeCommunicator::StopLocked() {
    if (!m_started) throw std::logic_error("The communicator has no socket");
    m_started = false;
    // Taken out of the member before the await, so IsRunning is false and new streams are refused
    // while the cancel is pending. The local pointer keeps the socket alive while the memberships
    // built on it are dropped.
    const auto socket = std::exchange(m_socket, nullptr);
    m_memberships.reset();
    if (!socket) co_return;
    co_await socket->CancelIOAsync();
    socket->MessageReceived().Unsubscribe(m_subscription);
    // Closing leaves every membership of the socket.
    socket->Close();
}

void UdpBridgeCommunicator::RefreshMemberships() {
    // There are none before a successful start, after a stop, or when the group is not a multicast
    // address.
    if (!m_memberships) return;
    m_memberships->Update(Platform::ListNetworkInterfaces());
}

Model::TransportState UdpBridgeCommunicator::State() const {
    Model::TransportState state;
    state.bound = m_socket != nullptr;
    state.group = m_settings.group.DisplayName();
    state.port = m_settings.port;
    if (m_memberships) state.joinedInterfaces = m_memberships->JoinedNames();
    state.datagramsReceived = m_received->load(std::memory_order_relaxed);
    return state;
}

QCoro::Task<std::shared_ptr<Platform::IOutputStream>> UdpBridgeCommunicator::GetOutputStreamFor(
    Platform::HostName remoteIp, QString remotePort) {
    // This copy keeps the socket alive across the await even if a Stop clears m_socket meanwhile.
    const auto socket = m_socket;
    if (!socket) throw std::logic_error("The communicator has no socket");
    co_return co_await socket->GetOutputStreamAsync(std::move(remoteIp), std::move(remotePort));
}

QCoro::Task<> UdpBridgeCommunicator::SendDatagram(QByteArray data,
                                                  std::shared_ptr<Platform::IOutputStream> stream) {
    if (!stream) throw std::invalid_argument("SendDatagram: no stream");
    // The span points into data, which was taken by value and so lives in the coroutine until the
    // write has finished.
    co_await stream->WriteAsync(std::span(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                          static_cast<std::size_t>(data.size())));
}

}  // namespace KelmControl::ModelImpl
