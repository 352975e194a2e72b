#include "SimUnit.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <algorithm>
#include <array>
#include <cstdio>

#include "ModelImpl/KelmHeader.h"
#include "ModelImpl/KelmStatus.h"
#include "Platform/DataWriter.h"

namespace KelmControl::Tools {
namespace {

using Model::ECommand;

constexpr std::uint32_t PAYLOAD_SIZE = 8;
// Bits 32 to 55 of the status word hold the meter level; the largest level, 3000000, fits well
// inside these 24 bits, whose maximum is 16777215.
constexpr std::uint64_t METER_MASK = 0x00FFFFFFULL << 32;

// One level below, between and above the panel's LED thresholds (250432,
// 499677, 996987, 1989252), up and down again: every LED lights and goes out.
constexpr std::array<std::uint32_t, 8> METER_LEVELS{125000,  375000,  750000, 1500000,
                                                    3000000, 1500000, 750000, 375000};

Platform::DataWriter NewWriter() {
    Platform::DataWriter writer;
    writer.SetByteOrder(Platform::ByteOrder::LittleEndian);
    return writer;
}

// Multicast leaves through the interface that holds the unit's address, so
// that a unit on a host with several interfaces reports where it answers.
void UseInterfaceOf(QUdpSocket& socket, const QHostAddress& address) {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& candidate : interfaces) {
        for (const QNetworkAddressEntry& entry : candidate.addressEntries()) {
            if (entry.ip() == address) {
                socket.setMulticastInterface(candidate);
                return;
            }
        }
    }
}

}  // namespace

SimUnit::SimUnit(SimUnitConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)) {
    connect(&m_socket, &QUdpSocket::readyRead, this, &SimUnit::OnReadyRead);
    connect(&m_timer, &QTimer::timeout, this, &SimUnit::OnInterval);
}

bool SimUnit::Start(QString& error, SimResponder* responder) {
    // Units talk to their own network only; asking the system for a proxy
    // would start libproxy's thread for nothing.
    m_socket.setProxy(QNetworkProxy::NoProxy);
    if (!m_socket.bind(m_config.Address, CONTROL_PORT)) {
        error = m_socket.errorString();
        return false;
    }
    // The socket has to be bound first: Qt sets a multicast interface only on a bound socket.
    UseInterfaceOf(m_socket, m_config.Address);
    // An interval of zero leaves the timer off, so the unit then reports only when asked or
    // changed.
    if (m_config.Interval.count() > 0) m_timer.start(m_config.Interval);
    if (m_config.Publish && responder) {
        // At most one of m_responder and m_publisher is set, and neither when the configuration
        // turns publishing off, so Publish and Withdraw can simply test both. The responder is not
        // owned and must outlive the unit's calls to it.
        m_responder = responder;
        Publish();
    } else if (m_config.Publish) {
        m_publisher = std::make_unique<Platform::DnssdPublisher>();
        m_publisher->StatusChanged().Subscribe(
            [name = m_config.Name](void*, const Platform::DnssdPublisherStatus& status) {
                if (status == Platform::DnssdPublisherStatus::Failed) {
                    std::fprintf(stderr, "unit %s: DNS-SD publication failed\n", qPrintable(name));
                }
            });
        Publish();
    }
    return true;
}

void SimUnit::Withdraw() {
    if (m_publisher) m_publisher->Withdraw();
    if (m_responder) m_responder->Withdraw(m_config.Name);
}

void SimUnit::Publish() {
    if (m_publisher) m_publisher->Publish(Instance());
    if (m_responder) m_responder->Publish(m_config.Name, Instance());
}

Platform::DnssdServiceInstance SimUnit::Instance() const {
    Platform::DnssdServiceInstance instance;
    instance.InstanceName = m_config.InstanceName;
    instance.HostName = m_config.HostName;
    instance.Ipv4Address = m_config.Address.toString();
    instance.Port = CONTROL_PORT;
    // For example, ModelUnderscores 2 and Model "Kelm" give the record "model=__Kelm".
    instance.TextRecords = {m_config.VendorKey + QLatin1Char('=') + m_config.VendorId,
                            QStringLiteral("model=") +
                                QString(m_config.ModelUnderscores, QLatin1Char('_')) +
                                m_config.Model};
    return instance;
}

void SimUnit::Change(ESimSetting setting, std::uint32_t value) {
    // Only the on/off settings use the flag, so any nonzero value means on; gain, input type and
    // button modes are cast from the number itself.
    const bool flag = value != 0;
    switch (setting) {
        case ESimSetting::InputGain:
            m_state.SetInputGain(static_cast<std::uint8_t>(value));
            break;
        case ESimSetting::InputType:
            m_state.SetInputType(static_cast<Model::EInputSel>(value));
            break;
        case ESimSetting::ManualInputControl:
            m_state.SetManualInputControlEnabled(flag);
            break;
        case ESimSetting::ProgramButtonMode:
            m_state.SetProgramButtonMode(static_cast<Model::EButtonMode>(value));
            break;
        case ESimSetting::ProgramMutesTb:
            m_state.SetProgramMutesTb(flag);
            break;
        case ESimSetting::ProgramState:
            m_state.SetProgramState(flag);
            break;
        case ESimSetting::TalkbackButtonMode:
            m_state.SetTalkbackButtonMode(static_cast<Model::EButtonMode>(value));
            break;
        case ESimSetting::TalkbackMutesPgm:
            m_state.SetTalkbackMutesPgm(flag);
            break;
        case ESimSetting::TalkbackState:
            m_state.SetTalkbackState(flag);
            break;
        case ESimSetting::FeedbackPotLimited:
            m_state.SetFeedbackPotLimited(flag);
            break;
        case ESimSetting::CuePotLimited:
            m_state.SetCuePotLimited(flag);
            break;
    }
    SendStatus();
}

void SimUnit::OnReadyRead() {
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        if (!datagram.isValid()) continue;
        const QByteArray data = datagram.data();
        // Emitted before the packet is examined, so listeners also get malformed packets and
        // controls that are then ignored.
        emit DatagramReceived(m_config.Name, datagram.senderAddress(),
                              static_cast<quint16>(datagram.senderPort()), data);
        OnDatagram(data);
    }
}

void SimUnit::OnDatagram(const QByteArray& datagram) {
    Platform::DataReader reader(datagram);
    reader.SetByteOrder(Platform::ByteOrder::LittleEndian);
    ModelImpl::KelmHeader header(ECommand::GetStatus, 0);
    if (!header.Deserialise(reader)) return;
    switch (header.Command()) {
        case ECommand::GetStatus:
            SendStatus();
            break;
        case ECommand::GetInfo:
            SendInfo();
            break;
        case ECommand::SetControl:
            AdoptControl(reader);
            break;
        default:
            break;
    }
}

// A control packet is checked as a status would be; the unit takes its
// settings bytes and the two button states, never meter bits.
void SimUnit::AdoptControl(Platform::DataReader& reader) {
    if (m_refusingControls) return;
    // Refusal is tested first, so controls dropped by it do not use up the ignore count. The count
    // goes down before the payload is read, so an invalid control uses it up too: with 2 set, the
    // next two are dropped and the third is examined.
    if (m_controlsToIgnore > 0) {
        --m_controlsToIgnore;
        return;
    }
    ModelImpl::KelmStatus control;
    control.DeserialisePayload(reader);
    if (!control.IsValid()) return;
    m_state.SetRawSettings(control.RawSettings());
    m_state.SetProgramState(control.ProgramState());
    m_state.SetTalkbackState(control.TalkbackState());
    SendStatus();
}

void SimUnit::SendStatus() {
    const std::uint64_t meter = METER_LEVELS[m_meterStep];
    // The meter bits are cleared before the level goes in, so bits left in m_state cannot mix with
    // it. At the first step, 125000, bits 32 to 55 become 0x01E848.
    const std::uint64_t word = (m_state.Data64() & ~METER_MASK) | (meter << 32);
    Platform::DataWriter writer = NewWriter();
    ModelImpl::KelmHeader(ECommand::Status, PAYLOAD_SIZE).Serialise(writer);
    writer.WriteUInt64(word);
    Report(writer.BufferBytes());
}

void SimUnit::SendInfo() {
    Platform::DataWriter writer = NewWriter();
    ModelImpl::KelmHeader(ECommand::Info, PAYLOAD_SIZE).Serialise(writer);
    writer.WriteUInt16(m_config.FirmwareVersion);
    // Port and address in network byte order.
    writer.WriteByte(static_cast<std::uint8_t>(m_config.GroupPort >> 8));
    writer.WriteByte(static_cast<std::uint8_t>(m_config.GroupPort & 0xFF));
    const quint32 group = m_config.Group.toIPv4Address();
    // Highest byte first, so the first number of the dotted address leads. These four bytes, the
    // version's two and the port's two make up the 8 bytes of PAYLOAD_SIZE.
    for (int shift = 24; shift >= 0; shift -= 8) {
        writer.WriteByte(static_cast<std::uint8_t>((group >> shift) & 0xFF));
    }
    Report(writer.BufferBytes());
}

void SimUnit::Report(const QByteArray& packet) {
    if (m_silent) return;
    for (const auto& report : m_config.Reports)
        m_socket.writeDatagram(packet, report.Address, report.Port);
}

void SimUnit::OnInterval() {
    if (!m_meterHeld) m_meterStep = (m_meterStep + 1) % METER_LEVELS.size();
    SendStatus();
}

// The first five levels light none to all four LEDs, in order.
void SimUnit::HoldMeter(std::optional<std::uint32_t> leds) {
    m_meterHeld = leds.has_value();
    if (leds) m_meterStep = std::min<std::size_t>(*leds, 4);
    SendStatus();
}

}  // namespace KelmControl::Tools
