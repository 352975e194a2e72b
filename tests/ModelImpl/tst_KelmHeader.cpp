/*
 * Checks how a 16-byte packet header is written, read back and refused, through both the
 * RawKelmHeader struct and the KelmHeader wrapper. The write tests compare the exact bytes left in
 * a writer with hand-written hex. The read tests feed rows of datagrams to Deserialise and look at
 * its result, the decoded fields and the number of bytes left over. Writers and readers come from
 * two small helpers that set little-endian order first, because the expected images depend on it.
 * The tests share no state, so each one builds its own headers and buffers.
 */
#include <QTest>

#include "ModelImpl/KelmHeader.h"
#include "ModelImpl/RawKelmHeader.h"
#include "Platform/DataReader.h"
#include "Platform/DataWriter.h"

using namespace KelmControl;
using KelmControl::Model::ECommand;
using KelmControl::ModelImpl::KelmHeader;
using KelmControl::ModelImpl::RawKelmHeader;

namespace {

// The byte order is set before a field is written, so that length 16 comes out as 10 00 and not as
// 00 10.
Platform::DataWriter LittleEndianWriter() {
    Platform::DataWriter writer;
    writer.SetByteOrder(Platform::ByteOrder::LittleEndian);
    return writer;
}

// Uses the same order as the writer helper, so 18 00 is read as 24.
Platform::DataReader LittleEndianReader(const QByteArray& bytes) {
    Platform::DataReader reader{QByteArrayView(bytes)};
    reader.SetByteOrder(Platform::ByteOrder::LittleEndian);
    return reader;
}

}  // namespace

// Qt Test runs the private slots as tests, in the order declared. A slot whose name ends in _data
// is not a test itself: it supplies the rows for the slot with the same name without the suffix,
// so the two must be renamed together.
class tst_KelmHeader : public QObject {
    Q_OBJECT

private slots:
    void serialise_data();
    void serialise();
    void serialiseWritesFieldsUnchecked();
    void lengthArithmetic();
    void commandIsTruncatedTo16Bits();
    void deserialise_data();
    void deserialise();
    void fieldsReadBeforeARejectKeepTheirValues();
    void validFollowsLastDeserialise();
};

void tst_KelmHeader::serialise_data() {
    QTest::addColumn<ECommand>("command");
    QTest::addColumn<quint32>("payloadLength");
    QTest::addColumn<QByteArray>("image");

    QTest::newRow("keepalive") << ECommand::GetStatus << 0u
                               << QByteArray::fromHex(
                                      "51 4D 20 4B 65 6C 6D 00"  // magic
                                      "10 00"                    // length 16
                                      "02 00"                    // GetStatus
                                      "00 00 00 00");            // reserved
    QTest::newRow("info request") << ECommand::GetInfo << 0u
                                  << QByteArray::fromHex(
                                         "51 4D 20 4B 65 6C 6D 00"  // magic
                                         "10 00"                    // length 16
                                         "05 00"                    // GetInfo
                                         "00 00 00 00");            // reserved
    // The length field counts the header as well: 16 + 8 payload bytes = 24, or 18 00. The image
    // still ends after 16 bytes, because Serialise writes the header alone and the payload is left
    // to the caller.
    QTest::newRow("control header") << ECommand::SetControl << 8u
                                    << QByteArray::fromHex(
                                           "51 4D 20 4B 65 6C 6D 00"  // magic
                                           "18 00"                    // length 24
                                           "03 00"                    // SetControl
                                           "00 00 00 00");            // reserved
}

void tst_KelmHeader::serialise() {
    QFETCH(ECommand, command);
    QFETCH(quint32, payloadLength);
    QFETCH(QByteArray, image);

    auto writer = LittleEndianWriter();
    KelmHeader(command, payloadLength).Serialise(writer);
    QCOMPARE(writer.BufferBytes().toHex(' '), image.toHex(' '));

    // The raw struct, filled through Initialise, must give the same bytes as the wrapper. It gets
    // its own writer so that the two images stay apart.
    auto raw = LittleEndianWriter();
    RawKelmHeader header;
    header.Initialise(command, payloadLength);
    header.Serialise(raw);
    QCOMPARE(raw.BufferBytes().toHex(' '), image.toHex(' '));
}

// Writing does not validate. Length 3 and command 0x1234 would both be refused by Deserialise, yet
// they go out as held, so correct values are the caller's duty when the raw fields are set
// directly.
void tst_KelmHeader::serialiseWritesFieldsUnchecked() {
    RawKelmHeader header;
    header.length = 3;
    header.command = 0x1234;
    header.reserved = 0xA1B2C3D4;
    auto writer = LittleEndianWriter();
    header.Serialise(writer);
    QCOMPARE(writer.BufferBytes().toHex(' '),
             QByteArray::fromHex("51 4D 20 4B 65 6C 6D 00"  // magic, never taken from the field
                                 "03 00"                    // length as held
                                 "34 12"                    // command as held
                                 "D4 C3 B2 A1")             // reserved as held
                 .toHex(' '));
}

void tst_KelmHeader::lengthArithmetic() {
    KelmHeader control(ECommand::SetControl, 8);
    QCOMPARE(control.PayloadLength(), 8u);
    QCOMPARE(control.Command(), ECommand::SetControl);

    RawKelmHeader raw;
    raw.Initialise(ECommand::Status, 8);
    QCOMPARE(raw.length, 24);
    QCOMPARE(raw.reserved, 0u);

    // 16 + 0xFFFF does not fit in 16 bits; the stored length wraps to 15 and
    // the payload length is then computed in unsigned 32-bit arithmetic.
    raw.SetPayloadLength(0xFFFF);
    QCOMPARE(raw.length, 15);
    // 15 - 16 wraps round to 4294967295. A payload that is too long therefore shows up as a huge
    // length and not as an error, so callers must keep it to 65519 bytes or fewer (65535 - 16).
    QCOMPARE(raw.PayloadLength(), 0xFFFFFFFFu);

    control.SetPayloadLength(0);
    QCOMPARE(control.PayloadLength(), 0u);
}

void tst_KelmHeader::commandIsTruncatedTo16Bits() {
    RawKelmHeader raw;
    // Only the low 16 bits are kept: 0x10004 becomes 0x0004, which is the value of Info. An
    // out-of-range command can thus turn into a valid one without notice.
    raw.SetCommand(static_cast<ECommand>(0x10004));
    QCOMPARE(raw.command, 4);
    QCOMPARE(raw.Command(), ECommand::Info);

    KelmHeader header(ECommand::GetStatus, 0);
    header.SetCommand(ECommand::GetInfo);
    QCOMPARE(header.Command(), ECommand::GetInfo);
}

void tst_KelmHeader::deserialise_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("left");  // bytes unconsumed afterwards, when accepted

    const QByteArray magic = QByteArray::fromHex("51 4D 20 4B 65 6C 6D 00");
    const QByteArray payload = QByteArray::fromHex("06 80 21 11 40 42 0F 80");
    // Takes each field as hex in wire order, so a row can hold values that the header class would
    // not normally produce.
    auto packet = [&](const char* length, const char* command, const char* reserved) {
        return magic + QByteArray::fromHex(length) + QByteArray::fromHex(command) +
               QByteArray::fromHex(reserved);
    };

    QTest::newRow("status") << packet("18 00", "01 00", "00 00 00 00") + payload << true << 8;
    QTest::newRow("info") << packet("18 00", "04 00", "00 00 00 00") + payload << true << 8;
    QTest::newRow("keepalive echo") << packet("10 00", "02 00", "00 00 00 00") << true << 0;
    QTest::newRow("control echo") << packet("18 00", "03 00", "00 00 00 00") + payload << true << 8;
    QTest::newRow("info request echo") << packet("10 00", "05 00", "00 00 00 00") << true << 0;
    // Length and command are judged separately: a status packet that announces no payload still
    // passes.
    QTest::newRow("length 16 with status") << packet("10 00", "01 00", "00 00 00 00") << true << 0;
    // The announced length is not compared with the bytes present. Length 100 passes on a 24-byte
    // datagram, and 24 - 16 = 8 bytes remain, so code that reads the payload has to check the real
    // size itself.
    QTest::newRow("length 100 on 24 bytes")
        << packet("64 00", "01 00", "00 00 00 00") + payload << true << 8;
    QTest::newRow("length 0xFFFF") << packet("FF FF", "01 00", "00 00 00 00") << true << 0;

    QTest::newRow("empty") << QByteArray() << false << 0;
    // One byte short of a full header, with the fields otherwise acceptable, so only the size can
    // cause the refusal.
    QTest::newRow("15 bytes") << packet("10 00", "02 00", "00 00 00 00").left(15) << false << 0;
    // In the magic rows the remaining fields form an acceptable keepalive, which leaves the magic
    // as the only reason to refuse.
    QTest::newRow("magic ends in space")
        << QByteArray::fromHex("51 4D 20 4B 65 6C 6D 20") + QByteArray::fromHex("10 00 02 00") +
               QByteArray(4, '\0')
        << false << 0;
    QTest::newRow("magic lower case")
        << QByteArray::fromHex("71 6D 20 6B 65 6C 6D 00") + QByteArray::fromHex("10 00 02 00") +
               QByteArray(4, '\0')
        << false << 0;
    QTest::newRow("magic all zero")
        << QByteArray(8, '\0') + QByteArray::fromHex("10 00 02 00") + QByteArray(4, '\0') << false
        << 0;
    // The byte FF never occurs in UTF-8, so this covers magic that cannot be decoded as text.
    QTest::newRow("magic not UTF-8") << QByteArray::fromHex("51 4D 20 4B 65 6C FF 00") +
                                            QByteArray::fromHex("10 00 02 00") + QByteArray(4, '\0')
                                     << false << 0;
    // C3 opens a two-byte UTF-8 sequence, but the magic ends before its second byte.
    QTest::newRow("magic truncated sequence")
        << QByteArray::fromHex("51 4D 20 4B 65 6C 6D C3") + QByteArray::fromHex("10 00 02 00") +
               QByteArray(4, '\0')
        << false << 0;
    // The smallest length accepted is 16, the header itself. Below that, subtracting 16 for the
    // payload length would wrap.
    QTest::newRow("length 15") << packet("0F 00", "02 00", "00 00 00 00") << false << 0;
    QTest::newRow("length 0") << packet("00 00", "02 00", "00 00 00 00") << false << 0;
    // The bytes 00 18 are read as 0x1800 = 6144. That is at least 16, so a sender with the wrong
    // byte order is not caught here; the payload length becomes 6128.
    QTest::newRow("length big-endian 24")
        << packet("00 18", "01 00", "00 00 00 00") + payload << true << 8;
    QTest::newRow("command 0") << packet("10 00", "00 00", "00 00 00 00") << false << 0;
    QTest::newRow("command 6") << packet("10 00", "06 00", "00 00 00 00") << false << 0;
    // The bytes 00 01 would be command 1 in big-endian order; read as little-endian they give 256,
    // which is outside the accepted 1 to 5.
    QTest::newRow("command 0x0100") << packet("10 00", "00 01", "00 00 00 00") << false << 0;
    QTest::newRow("command 0xFFFF") << packet("10 00", "FF FF", "00 00 00 00") << false << 0;
    QTest::newRow("reserved 1") << packet("18 00", "01 00", "01 00 00 00") + payload << false << 0;
    QTest::newRow("reserved top bit")
        << packet("18 00", "01 00", "00 00 00 80") + payload << false << 0;
}

void tst_KelmHeader::deserialise() {
    QFETCH(QByteArray, datagram);
    QFETCH(bool, accepted);
    QFETCH(int, left);

    auto reader = LittleEndianReader(datagram);
    // Starts out valid, so a refused row has to clear the flag actively for the Valid check below
    // to pass.
    KelmHeader header(ECommand::GetStatus, 0);
    QCOMPARE(header.Deserialise(reader), accepted);
    QCOMPARE(header.Valid(), accepted);
    if (accepted) {
        QCOMPARE(reader.UnconsumedBufferLength(), static_cast<std::size_t>(left));
        // Offset 10 is the low byte of the command. Comparing it alone is enough, since the
        // accepted rows use commands 1 to 5 with a zero high byte.
        QCOMPARE(static_cast<int>(header.Command()), static_cast<int>(datagram.at(10)));
        // Rebuilds the length from the datagram without the reader: low byte at offset 8, high
        // byte at offset 9. For 18 00 this gives 24, hence a payload length of 8.
        const std::uint32_t length = static_cast<std::uint8_t>(datagram.at(8)) |
                                     (static_cast<std::uint8_t>(datagram.at(9)) << 8);
        QCOMPARE(header.PayloadLength(), length - 16);
    } else if (datagram.size() < 16) {
        // Too short: nothing is read at all.
        QCOMPARE(reader.UnconsumedBufferLength(), static_cast<std::size_t>(datagram.size()));
    }
}

// The reserved value is the only fault here, and length and command have been stored by the time
// it is refused. After a false result the fields may hold data from the refused datagram, so the
// result must be checked before they are used.
void tst_KelmHeader::fieldsReadBeforeARejectKeepTheirValues() {
    const QByteArray datagram = QByteArray::fromHex(
        "51 4D 20 4B 65 6C 6D 00"  // magic
        "18 00"                    // length 24
        "04 00"                    // Info
        "01 00 00 00");            // reserved, not 0
    auto reader = LittleEndianReader(datagram);
    RawKelmHeader header;
    QVERIFY(!header.Deserialise(reader));
    QCOMPARE(header.length, 24);
    QCOMPARE(header.Command(), ECommand::Info);
    QCOMPARE(header.reserved, 1u);
}

// The flag is not sticky in either direction: construction sets it, a refused read clears it and a
// later good read sets it again on the same object.
void tst_KelmHeader::validFollowsLastDeserialise() {
    KelmHeader header(ECommand::GetStatus, 0);
    QVERIFY(header.Valid());

    auto writer = LittleEndianWriter();
    KelmHeader(ECommand::Info, 8).Serialise(writer);
    const QByteArray good = writer.BufferBytes() + QByteArray(8, '\0');

    auto bad = LittleEndianReader(good.left(15));
    QVERIFY(!header.Deserialise(bad));
    QVERIFY(!header.Valid());

    auto reader = LittleEndianReader(good);
    QVERIFY(header.Deserialise(reader));
    QVERIFY(header.Valid());
    // Info and 8 differ from the GetStatus and 0 given at construction, so these checks show that
    // the values came from the datagram.
    QCOMPARE(header.Command(), ECommand::Info);
    QCOMPARE(header.PayloadLength(), 8u);
}

// Runs the slots without a GUI application. The moc include after it is needed because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_KelmHeader)
#include "tst_KelmHeader.moc"
