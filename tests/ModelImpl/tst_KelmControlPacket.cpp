/*
 * Pins the bit layout of a control packet as one 64-bit word and as the 24 bytes put on the wire.
 * The settings fill the low 32 bits and param1 the high 32, so a change is judged on the whole
 * word, where a stray write to a neighbouring field shows up. The table test starts either from
 * the zero word or from one with both halves filled by SetAll, because setting bits can be seen
 * from zero and clearing them from ones. The remaining tests cover serialised bytes, getters and
 * replacement of a mode.
 */
#include <QTest>
#include <functional>

#include "ModelImpl/KelmControlPacket.h"
#include "Platform/DataWriter.h"

using namespace KelmControl;
using KelmControl::Model::EButtonMode;
using KelmControl::Model::EInputSel;
using KelmControl::ModelImpl::KelmControlPacket;

using Mutation = std::function<void(KelmControlPacket&)>;
// Test table columns hold their values by metatype, so a std::function has to be registered before
// it can be a column or be fetched from one.
Q_DECLARE_METATYPE(Mutation)

namespace {

// The byte order is chosen before anything is written, because the golden bytes are low byte
// first: settings 0x11218006 have to come out as 06 80 21 11.
QByteArray Serialised(const KelmControlPacket& packet) {
    Platform::DataWriter writer;
    writer.SetByteOrder(Platform::ByteOrder::LittleEndian);
    packet.Serialise(writer);
    return writer.BufferBytes();
}

// The length counts the whole packet: 16 bytes of header here plus the 8 bytes of settings and
// param1 that the tests append.
const QByteArray CONTROL_HEADER = QByteArray::fromHex(
    "51 4D 20 4B 65 6C 6D 00"  // magic
    "18 00"                    // length 24
    "03 00"                    // SetControl
    "00 00 00 00");            // reserved

// Every settings bit set that a setter can reach, and both state bits.
void SetAll(KelmControlPacket& packet) {
    // This fills the low half in one write, including bits such as 3 to 7 that no named setter
    // touches, so rows starting from here also show that those bits survive. The state bits lie in
    // param1 and need their own setters.
    packet.SetRawSettings(0xFFFFFFFF);
    packet.SetProgramState(true);
    packet.SetTalkbackState(true);
}
// The top digit C is bit 63 (program on) plus bit 62 (talkback on). The meter bits below them stay
// 0.
constexpr std::uint64_t ALL = 0xC0000000FFFFFFFFULL;

}  // namespace

// The test runner calls the private slots by itself and pairs a slot whose name ends in _data with
// the slot of the same name, once for every row. Renaming one of the pair means renaming the
// other.
class tst_KelmControlPacket : public QObject {
    Q_OBJECT

private slots:
    void freshPacketIsTheZeroWord();
    void workedExampleThroughSetters();
    void setterChangesOnlyItsBits_data();
    void setterChangesOnlyItsBits();
    void modesShareTheButtonByte();
    void rawSettingsLeavesParam1();
    void gettersDecodeTheWord();
};

void tst_KelmControlPacket::freshPacketIsTheZeroWord() {
    KelmControlPacket packet;
    QCOMPARE(packet.Data64(), 0u);
    QCOMPARE(packet.InputType(), EInputSel::Line);
    QCOMPARE(packet.InputGain(), 0);
    QVERIFY(!packet.ManualInputControlEnabled());
    QCOMPARE(packet.ProgramButtonMode(), EButtonMode::Intelligent);
    QCOMPARE(packet.TalkbackButtonMode(), EButtonMode::Intelligent);
    QVERIFY(!packet.ProgramMutesTb());
    QVERIFY(!packet.TalkbackMutesPgm());
    // The pot flags are stored inverted: a clear bit means limited. That is why the zero word
    // reads as both pots limited while the other flags read as off.
    QVERIFY(packet.FeedbackPotLimited());
    QVERIFY(packet.CuePotLimited());
    QVERIFY(!packet.ProgramState());
    QVERIFY(!packet.TalkbackState());
    QCOMPARE(packet.MeterLevel(), 0u);
    QCOMPARE(Serialised(packet).toHex(' '),
             (CONTROL_HEADER + QByteArray::fromHex("00 00 00 00"  // settings
                                                   "00 00 00 00"  // param1
                                                   ))
                 .toHex(' '));
}

void tst_KelmControlPacket::workedExampleThroughSetters() {
    KelmControlPacket packet;
    packet.SetInputType(EInputSel::Phantom);
    packet.SetManualInputControlEnabled(true);
    packet.SetInputGain(128);
    packet.SetTalkbackButtonMode(EButtonMode::Momentary);
    packet.SetProgramButtonMode(EButtonMode::Latching);
    packet.SetFeedbackPotLimited(false);
    packet.SetCuePotLimited(false);
    packet.SetProgramState(true);

    // Summed by field: Phantom 2 and manual 4 give 0x06, gain 128 << 8 gives 0x8000, talkback 1 <<
    // 16, program 2 << 20, then bits 24 and 28 for the pots. Program on is bit 63 and so is
    // missing from the raw settings.
    QCOMPARE(packet.RawSettings(), 0x11218006u);
    QCOMPARE(Serialised(packet).toHex(' '),
             (CONTROL_HEADER + QByteArray::fromHex("06"           // inputFlags: Phantom, manual
                                                   "80"           // inputGain 128
                                                   "21"           // buttonFlags: pgm 2, tb 1
                                                   "11"           // otherFlags: neither pot limited
                                                   "00 00 00 80"  // param1: program on, no meter
                                                   ))
                 .toHex(' '));
}

void tst_KelmControlPacket::setterChangesOnlyItsBits_data() {
    QTest::addColumn<bool>("fromAll");
    QTest::addColumn<Mutation>("mutation");
    QTest::addColumn<quint64>("expected");

    // The expected value is the complete word after the mutation, not just the changed field.
    auto row = [](const char* name, bool fromAll, Mutation m, quint64 expected) {
        QTest::newRow(name) << fromAll << m << expected;
    };
    using P = KelmControlPacket;
    row(
        "input Mic", false, [](P& p) { p.SetInputType(EInputSel::Mic); }, 0x01);
    row(
        "input Phantom", false, [](P& p) { p.SetInputType(EInputSel::Phantom); }, 0x02);
    // Line is value 0, so from a zero word this row would pass even if the setter did nothing.
    // Starting from all ones shows that both bits of the field are cleared.
    row(
        "input Line", true, [](P& p) { p.SetInputType(EInputSel::Line); }, ALL & ~0x03ULL);
    row(
        "manual on", false, [](P& p) { p.SetManualInputControlEnabled(true); }, 0x04);
    row(
        "manual off", true, [](P& p) { p.SetManualInputControlEnabled(false); }, ALL & ~0x04ULL);
    row(
        "gain AB", false, [](P& p) { p.SetInputGain(0xAB); }, 0xAB00);
    row(
        "gain 0", true, [](P& p) { p.SetInputGain(0); }, ALL & ~0xFF00ULL);
    // Cough is 3 and the talkback mode starts at bit 16, so 3 << 16 is 0x030000.
    row(
        "talkback Cough", false, [](P& p) { p.SetTalkbackButtonMode(EButtonMode::Cough); },
        0x030000);
    // The mode is three bits wide, mask 0x07. Bit 19 right above it is the talkback mute flag and
    // has to stay set.
    row(
        "talkback Intelligent", true,
        [](P& p) { p.SetTalkbackButtonMode(EButtonMode::Intelligent); }, ALL & ~0x070000ULL);
    row(
        "talkback mutes on", false, [](P& p) { p.SetTalkbackMutesPgm(true); }, 0x080000);
    row(
        "talkback mutes off", true, [](P& p) { p.SetTalkbackMutesPgm(false); }, ALL & ~0x080000ULL);
    // AlwaysOff is 5 and the program mode starts at bit 20, so 5 << 20 is 0x500000.
    row(
        "program AlwaysOff", false, [](P& p) { p.SetProgramButtonMode(EButtonMode::AlwaysOff); },
        0x500000);
    row(
        "program Intelligent", true, [](P& p) { p.SetProgramButtonMode(EButtonMode::Intelligent); },
        ALL & ~0x700000ULL);
    row(
        "program mutes on", false, [](P& p) { p.SetProgramMutesTb(true); }, 0x800000);
    row(
        "program mutes off", true, [](P& p) { p.SetProgramMutesTb(false); }, ALL & ~0x800000ULL);
    // Passing false sets the bit, since the stored flag means not limited.
    row(
        "feedback not limited", false, [](P& p) { p.SetFeedbackPotLimited(false); }, 0x01000000);
    row(
        "feedback limited", true, [](P& p) { p.SetFeedbackPotLimited(true); },
        ALL & ~0x01000000ULL);
    row(
        "cue not limited", false, [](P& p) { p.SetCuePotLimited(false); }, 0x10000000);
    row(
        "cue limited", true, [](P& p) { p.SetCuePotLimited(true); }, ALL & ~0x10000000ULL);
    // Bit 30 of param1 is bit 62 of the word. The constant has to be 64 bits wide, as shifting a
    // plain int that far is undefined.
    row(
        "talkback on", false, [](P& p) { p.SetTalkbackState(true); }, 1ULL << 62);
    row(
        "talkback off", true, [](P& p) { p.SetTalkbackState(false); }, ALL & ~(1ULL << 62));
    row(
        "program on", false, [](P& p) { p.SetProgramState(true); }, 1ULL << 63);
    row(
        "program off", true, [](P& p) { p.SetProgramState(false); }, ALL & ~(1ULL << 63));
    row(
        "raw settings", false, [](P& p) { p.SetRawSettings(0x12345678); }, 0x12345678);
    // Even a raw write of zero stops at the low half: the two state bits remain.
    row(
        "raw settings zero", true, [](P& p) { p.SetRawSettings(0); }, 0xC000000000000000ULL);
}

void tst_KelmControlPacket::setterChangesOnlyItsBits() {
    QFETCH(bool, fromAll);
    QFETCH(Mutation, mutation);
    QFETCH(quint64, expected);

    KelmControlPacket packet;
    if (fromAll) {
        SetAll(packet);
        // Confirms the starting word first, so that a failure further down can be put on the
        // mutation itself.
        QCOMPARE(packet.Data64(), ALL);
    }
    mutation(packet);
    // Compared as hex text so that a failure prints the bit pattern instead of a long decimal
    // number.
    QCOMPARE(QString::number(packet.Data64(), 16), QString::number(expected, 16));
}

void tst_KelmControlPacket::modesShareTheButtonByte() {
    KelmControlPacket packet;
    packet.SetProgramButtonMode(EButtonMode::AlwaysOff);
    QCOMPARE(packet.Data64(), 0x500000u);
    packet.SetTalkbackButtonMode(EButtonMode::Cough);
    // The two modes are the halves of one byte: 5 in the upper half and 3 in the lower give 0x53,
    // so the second setter has to keep what the first one wrote.
    QCOMPARE(packet.Data64(), 0x530000u);
    QCOMPARE(packet.ProgramButtonMode(), EButtonMode::AlwaysOff);
    QCOMPARE(packet.TalkbackButtonMode(), EButtonMode::Cough);

    // Replacing a mode clears its old bits: 5 then 2 must not leave 7.
    packet.SetProgramButtonMode(EButtonMode::Latching);
    QCOMPARE(packet.ProgramButtonMode(), EButtonMode::Latching);
    QCOMPARE(packet.TalkbackButtonMode(), EButtonMode::Cough);
    QCOMPARE(packet.Data64(), 0x230000u);
}

void tst_KelmControlPacket::rawSettingsLeavesParam1() {
    KelmControlPacket packet;
    packet.SetProgramState(true);
    packet.SetTalkbackState(true);
    packet.SetRawSettings(0x11218006);

    QCOMPARE(Serialised(packet).toHex(' '),
             (CONTROL_HEADER + QByteArray::fromHex("06 80 21 11"  // settings, low byte first
                                                   "00 00 00 C0"  // param1 as it was: both on
                                                   ))
                 .toHex(' '));
    QVERIFY(packet.ProgramState());
    QVERIFY(packet.TalkbackState());
    // Param1 is 0xC0000000 here, so a meter reading of 0 shows that the getter masks off the two
    // state bits.
    QCOMPARE(packet.MeterLevel(), 0u);
}

void tst_KelmControlPacket::gettersDecodeTheWord() {
    KelmControlPacket packet;
    packet.SetRawSettings(0x11218006);
    QCOMPARE(packet.InputType(), EInputSel::Phantom);
    QVERIFY(packet.ManualInputControlEnabled());
    QCOMPARE(packet.InputGain(), 128);
    QCOMPARE(packet.TalkbackButtonMode(), EButtonMode::Momentary);
    QVERIFY(!packet.TalkbackMutesPgm());
    QCOMPARE(packet.ProgramButtonMode(), EButtonMode::Latching);
    QVERIFY(!packet.ProgramMutesTb());
    QVERIFY(!packet.FeedbackPotLimited());
    QVERIFY(!packet.CuePotLimited());

    // Bits 19 and 23 alone: both mute flags on with everything around them clear, the opposite of
    // the word above, so a getter reading a neighbouring bit fails on one of the two.
    packet.SetRawSettings(0x00880000);
    QVERIFY(packet.ProgramMutesTb());
    QVERIFY(packet.TalkbackMutesPgm());
    QVERIFY(packet.FeedbackPotLimited());
    QVERIFY(packet.CuePotLimited());
    QCOMPARE(packet.RawSettings(), 0x00880000u);
}

QTEST_GUILESS_MAIN(tst_KelmControlPacket)
#include "tst_KelmControlPacket.moc"
