#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <cstddef>
#include <memory>
#include <optional>

#include "ModelImpl/KelmControlPacket.h"
#include "Platform/DnssdPublisher.h"
#include "SimCommand.h"
#include "SimResponder.h"
#include "SimUnitConfig.h"

namespace KelmControl::Tools {

// One simulated unit: answers on its own address and port 41161, reports its
// status on its own at an interval, and adopts valid control packets.
class SimUnit : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 CONTROL_PORT = 41161;

    explicit SimUnit(SimUnitConfig config, QObject* parent = nullptr);

    const QString& Name() const { return m_config.Name; }
    const SimUnitConfig& Config() const { return m_config; }

    // Binds, starts reporting and publishes the DNS-SD instance; false with
    // the reason when the address cannot be bound. With a responder, the
    // instance is published through it instead of a stack of the unit's own.
    bool Start(QString& error, SimResponder* responder = nullptr);
    // Withdraws the DNS-SD instance with a goodbye, or publishes it again.
    void Withdraw();
    void Publish();

    // A silent unit sends nothing, but still logs what it receives.
    void SetSilent(bool silent) { m_silent = silent; }
    // The next `count` control packets are dropped unanswered, as if lost.
    void IgnoreControls(std::uint32_t count) { m_controlsToIgnore = count; }
    // While refusing, every control packet is dropped unanswered.
    void SetRefusingControls(bool refusing) { m_refusingControls = refusing; }
    // As if changed on the unit itself; the new status is reported at once.
    void Change(ESimSetting setting, std::uint32_t value);
    // Holds the meter where it lights `leds` LEDs (0-4), or lets it move
    // again; the new status is reported at once.
    void HoldMeter(std::optional<std::uint32_t> leds);

signals:
    void DatagramReceived(const QString& unit, const QHostAddress& sender, quint16 senderPort,
                          const QByteArray& datagram);

private:
    void OnReadyRead();
    void OnDatagram(const QByteArray& datagram);
    void AdoptControl(Platform::DataReader& reader);
    void SendStatus();
    void SendInfo();
    void Report(const QByteArray& packet);
    void OnInterval();
    Platform::DnssdServiceInstance Instance() const;

    SimUnitConfig m_config;
    QUdpSocket m_socket;
    QTimer m_timer;
    // The unit's settings word; its meter bits are filled in when reporting.
    ModelImpl::KelmControlPacket m_state;
    std::size_t m_meterStep = 0;
    bool m_meterHeld = false;
    bool m_silent = false;
    std::uint32_t m_controlsToIgnore = 0;
    bool m_refusingControls = false;
    // Absent for a unit that publishes nothing.
    std::unique_ptr<Platform::DnssdPublisher> m_publisher;
    SimResponder* m_responder = nullptr;
};

}  // namespace KelmControl::Tools
