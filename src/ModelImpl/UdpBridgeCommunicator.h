#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "Model/ICommunicator.h"
#include "ModelImpl/AsyncMutex.h"
#include "Platform/DatagramSocket.h"
#include "Platform/MulticastMemberships.h"

namespace KelmControl::ModelImpl {

// The application's single UDP endpoint: bound to the multicast port and
// joined to the group on every chosen interface, it receives what the units
// send to the group and sends to each unit through an output stream from the
// same port, by the routing table.
class UdpBridgeCommunicator final : public Model::ICommunicator {
public:
    static inline const QString SOCKET_ERROR = QStringLiteral("Can't create a network socket");

    // Asked at every start for the group, port and interfaces to use.
    using SettingsSource = std::function<Model::MulticastSettings()>;

    // The default group and port on every interface.
    UdpBridgeCommunicator();
    explicit UdpBridgeCommunicator(SettingsSource settings);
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
    bool IsRunning() const override { return m_socket != nullptr; }
    void RefreshMemberships() override;
    Model::TransportState State() const override;

private:
    // Both with m_lifecycle held.
    QCoro::Task<> StartLocked();
    QCoro::Task<> StopLocked();

    SettingsSource m_settingsSource;
    // Start, Stop and the settings change, one at a time in the order called.
    AsyncMutex m_lifecycle;
    // A Start since the last Stop, whether or not it could bind.
    bool m_started = false;
    Model::MulticastSettings m_settings;
    // Present only while bound.
    std::shared_ptr<Platform::DatagramSocket> m_socket;
    std::unique_ptr<Platform::MulticastMemberships> m_memberships;
    Platform::SubscriptionId m_subscription = 0;
    // Shared with the socket's handler, which may still run on the receive
    // thread while this object goes away.
    std::shared_ptr<Platform::Event<Model::MessageReceivedArgs>> m_datagramReceived;
    std::shared_ptr<std::atomic<std::uint64_t>> m_received;
    Platform::Event<QString> m_error;
};

}  // namespace KelmControl::ModelImpl
