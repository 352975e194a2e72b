#include "ModelImpl/UdpBridgeCommunicator.h"

#include <span>
#include <stdexcept>

#include "Common/Settings.h"

namespace KelmControl::ModelImpl {

namespace {

// On the receive thread, once per datagram. Nothing escapes: a bad datagram
// or a failing subscriber loses this datagram only.
void OnMessageReceived(Platform::Event<Model::MessageReceivedArgs>& datagramReceived, void* sender,
                       const Platform::DatagramReceivedArgs& message) noexcept {
    try {
        Platform::DataReader reader = message.reader;
        reader.SetByteOrder(Platform::ByteOrder::LittleEndian);
        if (!datagramReceived.HasSubscribers()) return;
        const Model::MessageReceivedArgs args{reader, message.localAddress, message.remoteAddress,
                                              message.remotePort};
        datagramReceived.Raise(sender, args);
    } catch (...) {
    }
}

}  // namespace

UdpBridgeCommunicator::UdpBridgeCommunicator()
    : m_datagramReceived(std::make_shared<Platform::Event<Model::MessageReceivedArgs>>()) {}

UdpBridgeCommunicator::~UdpBridgeCommunicator() {
    if (m_socket) m_socket->MessageReceived().Unsubscribe(m_subscription);
}

QCoro::Task<> UdpBridgeCommunicator::Start() {
    try {
        m_socket = std::make_shared<Platform::DatagramSocket>();
        m_subscription = m_socket->MessageReceived().Subscribe(
            [datagramReceived = m_datagramReceived, sender = static_cast<void*>(this)](
                void*, const Platform::DatagramReceivedArgs& message) {
                OnMessageReceived(*datagramReceived, sender, message);
            });
        co_await m_socket->BindServiceNameAsync(Common::Settings::MulticastPort());
        m_socket->JoinMulticastGroup(Common::Settings::MulticastIp());
    } catch (...) {
        m_error.Raise(this, SOCKET_ERROR);
    }
}

QCoro::Task<> UdpBridgeCommunicator::Stop() {
    const auto socket = m_socket;
    if (!socket) throw std::logic_error("The communicator has no socket");
    co_await socket->CancelIOAsync();
    socket->MessageReceived().Unsubscribe(m_subscription);
    socket->Close();
    // A Start while the cancellation ran has put a new socket in place: keep it.
    if (m_socket == socket) m_socket.reset();
}

QCoro::Task<std::shared_ptr<Platform::IOutputStream>> UdpBridgeCommunicator::GetOutputStreamFor(
    Platform::HostName remoteIp, QString remotePort) {
    const auto socket = m_socket;
    if (!socket) throw std::logic_error("The communicator has no socket");
    co_return co_await socket->GetOutputStreamAsync(std::move(remoteIp), std::move(remotePort));
}

QCoro::Task<> UdpBridgeCommunicator::SendDatagram(QByteArray data,
                                                  std::shared_ptr<Platform::IOutputStream> stream) {
    if (!stream) throw std::invalid_argument("SendDatagram: no stream");
    co_await stream->WriteAsync(std::span(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                          static_cast<std::size_t>(data.size())));
}

QCoro::Task<> UdpBridgeCommunicator::OnMulticastSettingsChanged() {
    co_await Stop();
    co_await Start();
}

}  // namespace KelmControl::ModelImpl
