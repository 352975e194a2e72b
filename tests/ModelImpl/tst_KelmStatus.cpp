/*
 * Checks how KelmStatus decodes the 8-byte payload of a Status datagram: bit fields, range checks,
 * change detection and reads during decoding. Receive decodes header and payload with one reader
 * and returns true only when a valid payload counts as a change. A refused payload clears IsValid
 * but leaves the stored values alone, and the next valid one is a change even if it equals them.
 * The last test runs a decoder thread against a reading thread, since the getters may be called
 * while a payload is being stored.
 */
#include <QTest>
#include <atomic>
#include <thread>

#include "ModelImpl/KelmHeader.h"
#include "ModelImpl/KelmStatus.h"
#include "Platform/DataReader.h"

using namespace KelmControl;
using KelmControl::Model::EButtonMode;
using KelmControl::Model::ECommand;
using KelmControl::Model::EInputSel;
using KelmControl::ModelImpl::KelmHeader;
using KelmControl::ModelImpl::KelmStatus;

namespace {

const QByteArray STATUS_HEADER = QByteArray::fromHex(
    "51 4D 20 4B 65 6C 6D 00"  // magic
    "18 00"                    // length 24
    "01 00"                    // Status
    "00 00 00 00");            // reserved

// The first four bytes read as one little-endian number give the raw settings 0x11218006. The last
// four give 0x800F4240, whose low 24 bits are the meter level, 0x0F4240 = 1000000, and whose top
// byte carries the state flags.
const QByteArray WORKED_EXAMPLE = QByteArray::fromHex(
    "06"           // inputFlags
    "80"           // inputGain
    "21"           // buttonFlags
    "11"           // otherFlags
    "40 42 0F 80"  // param1
);

// Decodes a whole Status datagram as the connection does: header, then payload.
bool Receive(KelmStatus& status, const QByteArray& payload) {
    const QByteArray datagram = STATUS_HEADER + payload;
    Platform::DataReader reader{QByteArrayView(datagram)};
    reader.SetByteOrder(Platform::ByteOrder::LittleEndian);
    // The starting command differs from Status, so a header that was not decoded cannot pass the
    // check below.
    KelmHeader header(ECommand::GetStatus, 0);
    if (!header.Deserialise(reader) || header.Command() != ECommand::Status) return false;
    return status.DeserialisePayload(reader);
}

// Builds the payload in wire order. param1 is hex text in wire order too, lowest byte first: "00
// 01 00 00" is 0x00000100 = 256.
QByteArray Payload(quint8 inputFlags, quint8 gain, quint8 buttonFlags, quint8 otherFlags,
                   const char* param1 = "00 00 00 00") {
    QByteArray bytes;
    bytes.append(static_cast<char>(inputFlags));
    bytes.append(static_cast<char>(gain));
    bytes.append(static_cast<char>(buttonFlags));
    bytes.append(static_cast<char>(otherFlags));
    return bytes + QByteArray::fromHex(param1);
}

}  // namespace

class tst_KelmStatus : public QObject {
    Q_OBJECT

private slots:
    void startsInvalidAndZero();
    void workedExample();
    void validation_data();
    void validation();
    void invalidKeepsLastValues();
    void changeDetection();
    void readerRacesDecoder();
};

void tst_KelmStatus::startsInvalidAndZero() {
    KelmStatus status;
    QVERIFY(!status.IsValid());
    QCOMPARE(status.RawSettings(), 0u);
    QCOMPARE(status.MeterLevel(), 0u);
    QCOMPARE(status.InputType(), EInputSel::Line);
    // The pot flags are inverted: a clear bit means limited, so the zero store reports both as
    // limited. In the worked example otherFlags 0x11 sets both bits and both getters return false.
    QVERIFY(status.FeedbackPotLimited());
    QVERIFY(status.CuePotLimited());
}

void tst_KelmStatus::workedExample() {
    KelmStatus status;
    QVERIFY(Receive(status, WORKED_EXAMPLE));
    QVERIFY(status.IsValid());
    QCOMPARE(status.InputType(), EInputSel::Phantom);
    QVERIFY(status.ManualInputControlEnabled());
    QCOMPARE(status.InputGain(), 128);
    QCOMPARE(status.TalkbackButtonMode(), EButtonMode::Momentary);
    QVERIFY(!status.TalkbackMutesPgm());
    QCOMPARE(status.ProgramButtonMode(), EButtonMode::Latching);
    QVERIFY(!status.ProgramMutesTb());
    QVERIFY(!status.FeedbackPotLimited());
    QVERIFY(!status.CuePotLimited());
    QCOMPARE(status.MeterLevel(), 1000000u);
    // The top byte of param1 is 0x80 here, which turns the program state on and leaves the
    // talkback state off. Neither bit may leak into the meter level checked above.
    QVERIFY(!status.TalkbackState());
    QVERIFY(status.ProgramState());
    QCOMPARE(status.RawSettings(), 0x11218006u);
}

void tst_KelmStatus::validation_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("valid");

    QTest::newRow("all zero") << Payload(0, 0, 0, 0) << true;
    QTest::newRow("worked example") << WORKED_EXAMPLE << true;
    QTest::newRow("otherFlags 0x11") << Payload(0, 0, 0, 0x11) << true;
    // The otherFlags rows set one bit outside 0x11 at a time; a single such bit refuses the whole
    // payload.
    QTest::newRow("otherFlags 0x02") << Payload(0, 0, 0, 0x02) << false;
    QTest::newRow("otherFlags 0x04") << Payload(0, 0, 0, 0x04) << false;
    QTest::newRow("otherFlags 0x20") << Payload(0, 0, 0, 0x20) << false;
    QTest::newRow("otherFlags 0x80") << Payload(0, 0, 0, 0x80) << false;
    QTest::newRow("inputFlags 0x06") << Payload(0x06, 0, 0, 0) << true;
    // The low two bits select the input and the value 3 is refused: 0x07 and 0x03 both end in 3,
    // while 0x06 ends in 2 and passes. The two rows after them set bits above the low three, which
    // are refused as well.
    QTest::newRow("inputFlags 0x07") << Payload(0x07, 0, 0, 0) << false;
    QTest::newRow("inputFlags 0x03") << Payload(0x03, 0, 0, 0) << false;
    QTest::newRow("inputFlags 0x08") << Payload(0x08, 0, 0, 0) << false;
    QTest::newRow("inputFlags 0x80") << Payload(0x80, 0, 0, 0) << false;
    QTest::newRow("gain 0xFF") << Payload(0, 0xFF, 0, 0) << true;
    QTest::newRow("buttonFlags 0x55") << Payload(0, 0, 0x55, 0) << true;
    // Each half of buttonFlags is checked on its low three bits, where 5 passes and 6 and 7 do
    // not. Bit 3 of a half lies outside that range check: 0xDD is 5 plus bit 3 in both halves and
    // is accepted.
    QTest::newRow("buttonFlags 0x06") << Payload(0, 0, 0x06, 0) << false;
    QTest::newRow("buttonFlags 0x07") << Payload(0, 0, 0x07, 0) << false;
    QTest::newRow("buttonFlags 0x60") << Payload(0, 0, 0x60, 0) << false;
    QTest::newRow("buttonFlags 0x70") << Payload(0, 0, 0x70, 0) << false;
    QTest::newRow("buttonFlags 0x88") << Payload(0, 0, 0x88, 0) << true;
    QTest::newRow("buttonFlags 0xDD") << Payload(0, 0, 0xDD, 0) << true;
    QTest::newRow("param1 all set") << Payload(0, 0, 0, 0, "FF FF FF FF") << true;
    QTest::newRow("7 bytes") << WORKED_EXAMPLE.left(7) << false;
    QTest::newRow("9 bytes") << WORKED_EXAMPLE + QByteArray(1, '\0') << false;
    QTest::newRow("16 bytes") << WORKED_EXAMPLE + WORKED_EXAMPLE << false;
    QTest::newRow("no payload") << QByteArray() << false;
}

void tst_KelmStatus::validation() {
    QFETCH(QByteArray, payload);
    QFETCH(bool, valid);

    KelmStatus status;
    // The result can be compared with valid directly because the object is new in each row: the
    // first valid payload is a change, even when it is all zero.
    QCOMPARE(Receive(status, payload), valid);
    QCOMPARE(status.IsValid(), valid);
    if (valid) {
        QCOMPARE(status.InputGain(), static_cast<std::uint8_t>(payload.at(1)));
    } else {
        // Rejected: nothing was stored.
        QCOMPARE(status.RawSettings(), 0u);
        QCOMPARE(status.MeterLevel(), 0u);
    }
}

void tst_KelmStatus::invalidKeepsLastValues() {
    KelmStatus status;
    QVERIFY(Receive(status, Payload(0, 0, 0, 0, "FF FF FF FF")));
    // All 32 bits of param1 are set, but the level keeps only the low 24, 0xFFFFFF = 16777215.
    QCOMPARE(status.MeterLevel(), 0xFFFFFFu);
    QVERIFY(status.ProgramState());
    QVERIFY(status.TalkbackState());

    // The gain 0x42 is acceptable in itself and only inputFlags is wrong. The gain staying 0 below
    // shows that no field is stored until the whole payload has passed.
    QVERIFY(!Receive(status, Payload(0x07, 0x42, 0, 0)));
    QVERIFY(!status.IsValid());
    QCOMPARE(status.MeterLevel(), 0xFFFFFFu);
    QCOMPARE(status.InputGain(), 0);

    QVERIFY(!Receive(status, WORKED_EXAMPLE.left(7)));
    QVERIFY(!status.IsValid());
    QCOMPARE(status.MeterLevel(), 0xFFFFFFu);
}

void tst_KelmStatus::changeDetection() {
    const QByteArray other = Payload(0x01, 0x10, 0x12, 0x00, "00 01 00 00");
    KelmStatus status;

    // The steps run in order on one object, so each expectation depends on the payloads before it.
    // Inserting or moving a step changes what the later ones should return.
    struct Step {
        const char* what;
        QByteArray payload;
        bool changed;
        bool valid;
        int gain;  // the stored gain afterwards
    };
    const Step steps[] = {
        {"first valid", WORKED_EXAMPLE, true, true, 0x80},
        {"repeat", WORKED_EXAMPLE, false, true, 0x80},
        {"different", other, true, true, 0x10},
        {"repeat of different", other, false, true, 0x10},
        {"out of range", Payload(0, 0x33, 0x06, 0), false, false, 0x10},
        {"same valid after invalid", other, true, true, 0x10},
        {"repeat again", other, false, true, 0x10},
        {"9 bytes", other + QByteArray(1, '\0'), false, false, 0x10},
        {"invalid twice", Payload(0, 0x44, 0, 0x02), false, false, 0x10},
        {"same valid after wrong size", other, true, true, 0x10},
        {"back to the first", WORKED_EXAMPLE, true, true, 0x80},
    };
    for (const Step& step : steps) {
        // The step name is passed as the message, because a failure inside the loop would
        // otherwise not show which step it was.
        QVERIFY2(Receive(status, step.payload) == step.changed, step.what);
        QVERIFY2(status.IsValid() == step.valid, step.what);
        QVERIFY2(status.InputGain() == step.gain, step.what);
    }
}

void tst_KelmStatus::readerRacesDecoder() {
    // The UI reads while the delivery thread decodes; every read must see one
    // whole payload, never a mix of two.
    KelmStatus status;
    // The two payloads differ in each of the four settings bytes, 0x00111101 against 0x11222202,
    // so a value put together from both matches neither constant.
    const QByteArray first = Payload(0x01, 0x11, 0x11, 0x00, "11 00 00 00");
    const QByteArray second = Payload(0x02, 0x22, 0x22, 0x11, "22 00 00 C0");
    QVERIFY(Receive(status, first));

    std::atomic<bool> done{false};
    std::thread decoder([&] {
        // Starts with second, as first is already stored, and then alternates, so each of the
        // 20000 decodes changes the stored values.
        for (int i = 0; i < 20000; ++i) Receive(status, (i % 2) ? first : second);
        done = true;
    });
    // Only noted here and checked after the join: a failing QVERIFY returns from the function at
    // once, and destroying a thread that is still joinable ends the program.
    bool mixed = false;
    while (!done) {
        const std::uint32_t settings = status.RawSettings();
        const bool valid = status.IsValid();
        if (settings != 0x00111101u && settings != 0x11222202u) mixed = true;
        // Both payloads are valid, so IsValid must not drop even briefly while one replaces the
        // other.
        if (!valid) mixed = true;
    }
    decoder.join();
    QVERIFY(!mixed);
}

QTEST_GUILESS_MAIN(tst_KelmStatus)
#include "tst_KelmStatus.moc"
