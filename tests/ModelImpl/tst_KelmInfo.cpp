/*
 * Checks how KelmInfo decodes the 8-byte payload of an Info datagram: byte order, text forms,
 * refusal of other sizes and detection of changes. Payloads go through Receive, which puts a fixed
 * 16-byte header in front and decodes both parts with one reader. Its result is true only for an
 * accepted payload that counts as a change, so false can mean refused or merely repeated; IsValid
 * tells the two apart. A slot whose name ends in _data supplies the rows for the slot named
 * without that ending.
 */
#include <QTest>

#include "ModelImpl/KelmHeader.h"
#include "ModelImpl/KelmInfo.h"
#include "Platform/DataReader.h"

using namespace KelmControl;
using KelmControl::Model::ECommand;
using KelmControl::ModelImpl::KelmHeader;
using KelmControl::ModelImpl::KelmInfo;

namespace {

// The length is little-endian: 18 00 is 0x0018 = 24, these 16 bytes plus 8 of payload. Rows with a
// shorter or longer payload keep this 24, so there the header disagrees with the real size.
const QByteArray INFO_HEADER = QByteArray::fromHex(
    "51 4D 20 4B 65 6C 6D 00"  // magic
    "18 00"                    // length 24
    "04 00"                    // Info
    "00 00 00 00");            // reserved

// The two numbers use opposite byte orders: 02 01 is 0x0102 = 258, but 17 DF is 0x17DF = 6111.
// Read in the reader's little-endian order the port would come out as 0xDF17 = 57111.
const QByteArray WORKED_EXAMPLE = QByteArray::fromHex(
    "02 01"        // firmware 1.2 (minor first)
    "17 DF"        // port 6111, high byte first
    "EF FE 32 7B"  // 239.254.50.123
);

// Decodes a whole Info datagram as the connection does: header, then payload.
bool Receive(KelmInfo& info, const QByteArray& payload) {
    // Must be a named local: the reader is given a view, which does not own the bytes.
    const QByteArray datagram = INFO_HEADER + payload;
    Platform::DataReader reader{QByteArrayView(datagram)};
    reader.SetByteOrder(Platform::ByteOrder::LittleEndian);
    // Starts with a command other than Info, so the check below passes only if Deserialise took
    // the command from the datagram.
    KelmHeader header(ECommand::GetStatus, 0);
    if (!header.Deserialise(reader) || header.Command() != ECommand::Info) return false;
    return info.DeserialisePayload(reader);
}

}  // namespace

class tst_KelmInfo : public QObject {
    Q_OBJECT

private slots:
    void startsInvalidAndZero();
    void decode_data();
    void decode();
    void firmwareText_data();
    void firmwareText();
    void wrongSizeKeepsLastValues_data();
    void wrongSizeKeepsLastValues();
    void changeDetection();
};

void tst_KelmInfo::startsInvalidAndZero() {
    KelmInfo info;
    QVERIFY(!info.IsValid());
    QCOMPARE(info.FirmwareVersion(), 0);
    QCOMPARE(info.MulticastAddress(), QStringLiteral("0.0.0.0"));
    QCOMPARE(info.MulticastPort(), QStringLiteral("0"));
}

void tst_KelmInfo::decode_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QString>("firmwareText");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("address");

    QTest::newRow("worked example") << WORKED_EXAMPLE << 258 << "v1.2"
                                    << "6111"
                                    << "239.254.50.123";
    QTest::newRow("all zero") << QByteArray(8, '\0') << 0 << "v0.0"
                              << "0"
                              << "0.0.0.0";
    QTest::newRow("minor 10") << QByteArray::fromHex("0A 02 00 00 00 00 00 00") << 0x020A << "v2.10"
                              << "0"
                              << "0.0.0.0";
    // This row and the next hold the same two bytes swapped: 00 50 is 80 and 50 00 is 20480, so a
    // wrong byte order fails both.
    QTest::newRow("port 80") << QByteArray::fromHex("00 00 00 50 00 00 00 00") << 0 << "v0.0"
                             << "80"
                             << "0.0.0.0";
    QTest::newRow("port 20480") << QByteArray::fromHex("00 00 50 00 00 00 00 00") << 0 << "v0.0"
                                << "20480"
                                << "0.0.0.0";
    QTest::newRow("all set") << QByteArray::fromHex("FF FF FF FF FF FF FF FF") << 0xFFFF
                             << "v255.255"
                             << "65535"
                             << "255.255.255.255";
    QTest::newRow("octets in order")
        << QByteArray::fromHex("00 00 00 00 0A 00 00 01") << 0 << "v0.0"
        << "0"
        << "10.0.0.1";
}

void tst_KelmInfo::decode() {
    QFETCH(QByteArray, payload);
    QFETCH(int, firmware);
    QFETCH(QString, firmwareText);
    QFETCH(QString, port);
    QFETCH(QString, address);

    KelmInfo info;
    // Each row decodes into a new object, so even the all-zero payload counts as a change and
    // returns true.
    QVERIFY(Receive(info, payload));
    QVERIFY(info.IsValid());
    QCOMPARE(info.FirmwareVersion(), firmware);
    QCOMPARE(KelmInfo::FirmwareText(info.FirmwareVersion()), firmwareText);
    QCOMPARE(info.MulticastPort(), port);
    QCOMPARE(info.MulticastAddress(), address);
}

void tst_KelmInfo::firmwareText_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("text");
    QTest::newRow("0x0102") << 0x0102 << "v1.2";
    QTest::newRow("0x0A00") << 0x0A00 << "v10.0";
    QTest::newRow("0x0009") << 0x0009 << "v0.9";
    QTest::newRow("0x6401") << 0x6401 << "v100.1";
}

void tst_KelmInfo::firmwareText() {
    QFETCH(int, version);
    QFETCH(QString, text);
    QCOMPARE(KelmInfo::FirmwareText(static_cast<std::uint16_t>(version)), text);
}

void tst_KelmInfo::wrongSizeKeepsLastValues_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("23-byte datagram") << WORKED_EXAMPLE.left(7);
    QTest::newRow("25-byte datagram") << WORKED_EXAMPLE + QByteArray(1, '\0');
    QTest::newRow("header only") << QByteArray();
    QTest::newRow("two payloads") << WORKED_EXAMPLE + WORKED_EXAMPLE;
}

void tst_KelmInfo::wrongSizeKeepsLastValues() {
    QFETCH(QByteArray, payload);
    KelmInfo info;
    QVERIFY(Receive(info, WORKED_EXAMPLE));

    QVERIFY(!Receive(info, payload));
    // Had the header been refused, info would still be valid from the first payload. Turning
    // invalid shows that the payload decoder ran and refused the size, while the stored values
    // below stay.
    QVERIFY(!info.IsValid());
    QCOMPARE(info.FirmwareVersion(), 258);
    QCOMPARE(info.MulticastAddress(), QStringLiteral("239.254.50.123"));
    QCOMPARE(info.MulticastPort(), QStringLiteral("6111"));

    // The next correct payload is a change even though it equals the stored one.
    QVERIFY(Receive(info, WORKED_EXAMPLE));
    QVERIFY(info.IsValid());
}

void tst_KelmInfo::changeDetection() {
    const QByteArray other = QByteArray::fromHex("03 01 17 DF EF FE 32 7C");
    KelmInfo info;
    QVERIFY(Receive(info, WORKED_EXAMPLE));
    // False here means unchanged, not refused.
    QVERIFY(!Receive(info, WORKED_EXAMPLE));
    QVERIFY(Receive(info, other));
    QCOMPARE(info.FirmwareVersion(), 259);
    QCOMPARE(info.MulticastAddress(), QStringLiteral("239.254.50.124"));
    QVERIFY(!Receive(info, other));
    QVERIFY(Receive(info, WORKED_EXAMPLE));
    QVERIFY(info.IsValid());

    // An all-zero first payload equals the initial zero store, yet it is a change.
    KelmInfo fresh;
    QVERIFY(Receive(fresh, QByteArray(8, '\0')));
    QVERIFY(!Receive(fresh, QByteArray(8, '\0')));
}

QTEST_GUILESS_MAIN(tst_KelmInfo)
#include "tst_KelmInfo.moc"
