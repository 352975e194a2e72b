/*
 * Decodes a datagram with the application's own header and status classes and prints the result as
 * one compact JSON object per line. Describe does the decoding and keeps no state; Write adds the
 * unit, the sender and the time, then prints and flushes. A datagram that cannot be decoded still
 * gets a line with its length and raw bytes.
 */
#include "JsonPacketLog.h"

#include <QJsonDocument>
#include <array>

#include "ModelImpl/KelmHeader.h"
#include "ModelImpl/KelmStatus.h"

namespace KelmControl::Tools {
namespace {

using Model::ECommand;

// In these three tables the position is the enumeration's number, so their order has to follow the
// enumerations.
constexpr std::array COMMAND_NAMES{"Invalid",    "Status", "GetStatus",
                                   "SetControl", "Info",   "GetInfo"};
constexpr std::array INPUT_NAMES{"Line", "Mic", "Phantom"};
constexpr std::array MODE_NAMES{"Intelligent", "Momentary", "Latching",
                                "Cough",       "AlwaysOn",  "AlwaysOff"};

// A number past the end of the table is printed as digits, so an input type of 3 becomes "3" and a
// strange packet can still be logged.
template <std::size_t N>
QString NameOf(const std::array<const char*, N>& names, std::uint32_t value) {
    return value < N ? QString::fromLatin1(names[value]) : QString::number(value);
}

void AddSettings(QJsonObject& line, const ModelImpl::KelmStatus& status) {
    line[QStringLiteral("inputType")] =
        NameOf(INPUT_NAMES, static_cast<std::uint32_t>(status.InputType()));
    line[QStringLiteral("inputGain")] = status.InputGain();
    line[QStringLiteral("manualInputControl")] = status.ManualInputControlEnabled();
    line[QStringLiteral("programButtonMode")] =
        NameOf(MODE_NAMES, static_cast<std::uint32_t>(status.ProgramButtonMode()));
    line[QStringLiteral("programMutesTb")] = status.ProgramMutesTb();
    line[QStringLiteral("programState")] = status.ProgramState();
    line[QStringLiteral("talkbackButtonMode")] =
        NameOf(MODE_NAMES, static_cast<std::uint32_t>(status.TalkbackButtonMode()));
    line[QStringLiteral("talkbackMutesPgm")] = status.TalkbackMutesPgm();
    line[QStringLiteral("talkbackState")] = status.TalkbackState();
    line[QStringLiteral("feedbackPotLimited")] = status.FeedbackPotLimited();
    line[QStringLiteral("cuePotLimited")] = status.CuePotLimited();
    // QJsonValue takes no unsigned 32-bit number; qint64 holds the full range without loss.
    line[QStringLiteral("meterLevel")] = static_cast<qint64>(status.MeterLevel());
}

}  // namespace

// The timeMs values count from this moment, not from the first datagram.
JsonPacketLog::JsonPacketLog(std::FILE* out) : m_out(out) { m_clock.start(); }

QJsonObject JsonPacketLog::Describe(const QByteArray& datagram) {
    QJsonObject line;
    line[QStringLiteral("length")] = static_cast<qint64>(datagram.size());
    line[QStringLiteral("bytes")] = QString::fromLatin1(datagram.toHex());

    Platform::DataReader reader(datagram);
    // Has to be set before the header is read, since it governs how multi-byte fields are put
    // together.
    reader.SetByteOrder(Platform::ByteOrder::LittleEndian);
    // The arguments are only starting values; Command() is not used until Deserialise has
    // succeeded.
    ModelImpl::KelmHeader header(ECommand::GetStatus, 0);
    if (!header.Deserialise(reader)) {
        line[QStringLiteral("command")] = QJsonValue::Null;
        line[QStringLiteral("valid")] = false;
        return line;
    }
    const ECommand command = header.Command();
    line[QStringLiteral("command")] = NameOf(COMMAND_NAMES, static_cast<std::uint32_t>(command));
    if (command == ECommand::SetControl || command == ECommand::Status) {
        ModelImpl::KelmStatus status;
        // Reads on from where the header left the reader, so the two steps cannot be swapped.
        status.DeserialisePayload(reader);
        line[QStringLiteral("valid")] = status.IsValid();
        // An invalid payload gives "valid": false and no settings fields.
        if (status.IsValid()) AddSettings(line, status);
    } else {
        // For the other commands this says only that the header was accepted; their payload is not
        // looked at.
        line[QStringLiteral("valid")] = true;
    }
    return line;
}

void JsonPacketLog::Write(const QString& unit, const QHostAddress& sender, quint16 senderPort,
                          const QByteArray& datagram) {
    QJsonObject line = Describe(datagram);
    line[QStringLiteral("unit")] = unit;
    line[QStringLiteral("sender")] =
        sender.toString() + QLatin1Char(':') + QString::number(senderPort);
    line[QStringLiteral("timeMs")] = m_clock.elapsed();
    // Compact output has no line breaks of its own, so the newline below ends exactly one record.
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), m_out);
    std::fputc('\n', m_out);
    std::fflush(m_out);
}

}  // namespace KelmControl::Tools
