#pragma once

#include <QString>
#include <memory>

#include "Model/ICommunicator.h"
#include "Platform/DatagramSocket.h"

namespace KelmControl::ModelImpl {

// The application's single UDP endpoint: bound to the multicast port and
// joined to the group from Settings, it receives what the units send to the
// group and sends to each unit through an output stream from the same port.
class UdpBridgeCommunicator final : public Model::ICommunicator {
public:
    static inline const QString SOCKET_ERROR = QStringLiteral("Can't create a network socket");

    UdpBridgeCommunicator();
    ~UdpBridgeCommunicator() override;

    QCoro::Task<> Start() override;
    QCoro::Task<> Stop() override;
    QCoro::Task<std::shared_ptr<Platform::IOutputStream>> GetOutputStreamFor(
        Platform::HostName remoteIp, QString remotePort) override;
    QCoro::Task<> SendDatagram(QByteArray data,
                               std::shared_ptr<Platform::IOutputStream> stream) override;
    Platform::Event<Model::MessageReceivedArgs>& OnDatagramReceived() override {
        return *m_datagramReceived;
    }
    Platform::Event<QString>& OnError() override { return m_error; }
    QCoro::Task<> OnMulticastSettingsChanged() override;

private:
    std::shared_ptr<Platform::DatagramSocket> m_socket;
    Platform::SubscriptionId m_subscription = 0;
    // Shared with the socket's handler, which may still run on the receive
    // thread while this object goes away.
    std::shared_ptr<Platform::Event<Model::MessageReceivedArgs>> m_datagramReceived;
    Platform::Event<QString> m_error;
};

}  // namespace KelmControl::ModelImpl
