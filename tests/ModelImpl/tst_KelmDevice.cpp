#include <QCoroTask>
#include <QtTest>
#include <memory>

#include "Model/SettingsFields.h"
#include "ModelImpl/DeviceManager.h"
#include "ModelImpl/KelmDevice.h"
#include "ModelImpl/NetworkMonitor.h"
#include "support/EngineFakes.h"
#include "support/ManualClock.h"
#include "support/TaskWaiting.h"

using namespace KelmControl;
using Model::EButtonMode;
using Model::EInputSel;
using Model::EStatusPart;
using Model::StatusChange;
using ModelImpl::KelmDevice;
using Testing::EngineFromUnit;
using Testing::EngineMakeRecord;

namespace {

const QString UNIT = QStringLiteral("192.168.1.20");
const QString PORT = QStringLiteral("41161");
const QString UNIT_ID = QStringLiteral("192.168.1.20:41161");
constexpr std::uint32_t START = Testing::EngineRig::START_TICKS;

QByteArray Bytes(const char* hex) { return QByteArray::fromHex(QByteArray(hex)); }

// Golden images of what the application sends.
const QByteArray KEEPALIVE = Bytes(
    "514D204B656C6D00"  // magic
    "1000"              // length 16
    "0200"              // GetStatus
    "00000000");        // reserved
const QByteArray GET_INFO = Bytes(
    "514D204B656C6D00"  // magic
    "1000"              // length 16
    "0500"              // GetInfo
    "00000000");        // reserved

// The payload is written in wire order, four settings bytes and then param1 low byte first. In
// "0080000000000000" the 80 is therefore the gain byte, and a program state of on appears as 80 in
// the last byte.
QByteArray Control(const char* payloadHex) {
    return Bytes(
               "514D204B656C6D00"  // magic
               "1800"              // length 24
               "0300"              // SetControl
               "00000000")         // reserved
           + Bytes(payloadHex);
}

// Type codes are low byte first, so 0100 is type 1 and 0400 is type 4.
QByteArray Status(const char* payloadHex) { return EngineFromUnit("0100", payloadHex); }
QByteArray Info(const char* payloadHex) { return EngineFromUnit("0400", payloadHex); }

// The payload of the worked example: Phantom, manual, gain 128, talkback
// Momentary, program Latching, pots not limited, meter 1000000, program on.
constexpr const char* EXAMPLE_STATUS = "0680211140420F80";

// Each change differs from the zero word, which is why the pots are set to false: limited is
// already what zero means. The task is handed back unawaited so that a test can look at it while
// it is still running. A name that matches nothing above ends up at the cue pot.
QCoro::Task<> Apply(KelmDevice& device, const QString& setter) {
    if (setter == "gain") return device.SetInputGain(0x80);
    if (setter == "input") return device.SetInputType(EInputSel::Mic);
    if (setter == "manual") return device.SetEnableManualInputControl(true);
    if (setter == "programMode") return device.SetProgramButtonMode(EButtonMode::AlwaysOff);
    if (setter == "programMutes") return device.SetProgramMutesTb(true);
    if (setter == "programState") return device.SetProgramState(true);
    if (setter == "talkbackMode") return device.SetTalkbackButtonMode(EButtonMode::Cough);
    if (setter == "talkbackMutes") return device.SetTalkbackMutesPgm(true);
    if (setter == "talkbackState") return device.SetTalkbackState(true);
    if (setter == "feedbackPot") return device.SetFeedbackPotLimited(false);
    return device.SetCuePotLimited(false);
}

}  // namespace

class tst_KelmDevice : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Testing::EngineRig> m_rig;
    std::shared_ptr<KelmDevice> m_device;
    std::vector<StatusChange> m_events;

    // Gives null when the unit has no discovery record or is already open, so callers have to
    // check the result.
    std::shared_ptr<KelmDevice> Create(const QString& address = UNIT) {
        return QCoro::waitFor(KelmDevice::CreateNew(QStringLiteral("Studio A"),
                                                    address + u':' + PORT, &m_rig->manager));
    }

    // The unit is on the network and opened; its events are recorded.
    void Open() {
        m_rig->discovery.Report(EngineMakeRecord(UNIT));
        m_device = Create();
        QVERIFY(m_device);
        m_device->OnStatusChanged().Subscribe(
            [this](void*, const StatusChange& parts) { m_events.push_back(parts); });
    }

    std::shared_ptr<Testing::RecordingStream> Stream() const {
        return m_rig->communicator.LastStreamFor(UNIT);
    }

    void Deliver(const QByteArray& datagram) { m_rig->communicator.Deliver(datagram, UNIT, PORT); }

    // The tick is passed in separately from the clock, so a test can ask about a later moment
    // without setting off the pauses and resends that wait on the clock.
    bool Check(std::uint32_t tickNow) { return QCoro::waitFor(m_device->CheckAlive(tickNow)); }

    // Tells control packets from the 16-byte requests by their size and by the type code, whose
    // low byte is at offset 10 after 8 bytes of magic and 2 of length.
    int ControlPackets() const {
        const auto sent = Stream()->Sent();
        return static_cast<int>(std::count_if(sent.begin(), sent.end(), [](const QByteArray& d) {
            return d.size() == 24 && d.at(10) == 3;
        }));
    }

    int EventsWith(EStatusPart part) const {
        return static_cast<int>(std::count_if(m_events.begin(), m_events.end(),
                                              [part](StatusChange e) { return e.testFlag(part); }));
    }
    int ConfirmationEvents() const { return EventsWith(EStatusPart::Confirmation); }

    // Time passes with the unit reporting `payload` every 100 ms.
    void Reporting(const char* payload, std::uint32_t milliseconds) {
        for (std::uint32_t done = 0; done < milliseconds; done += 100) {
            // The clock moves before the status is delivered, so whatever falls due at that
            // instant runs before the report arrives. For 999 ms this makes nine steps of 100 and
            // a last one of 99, which stops just short of a one-second deadline.
            m_rig->clock.Advance(std::min<std::uint32_t>(100, milliseconds - done));
            Deliver(Status(payload));
        }
    }

    int LivenessEvents() const { return EventsWith(EStatusPart::Liveness); }

    std::uint64_t Dropped() const { return m_rig->manager.Counters().datagramsDropped.load(); }
    std::uint64_t Resends() const { return m_rig->manager.Counters().resends.load(); }

private slots:
    void init() {
        m_rig = std::make_unique<Testing::EngineRig>(&KelmDevice::IsKelmDevice);
        m_events.clear();
    }

    void cleanup() {
        // Let every commit loop end before the clock goes.
        m_rig->clock.Advance(100);
        // The device goes before the rig because it refers to the rig's manager.
        m_device.reset();
        m_rig.reset();
    }

    void creationRegistersAndInitialises() {
        const auto record = EngineMakeRecord(UNIT);
        m_rig->discovery.Report(record);
        const auto device = Create();
        QVERIFY(device);
        QCOMPARE(device->Name(), QStringLiteral("Studio A"));
        QCOMPARE(device->Id(), UNIT_ID);
        QCOMPARE(device->Info(), record);
        // A new connection counts as alive before the unit has said anything; the first check
        // decides whether that holds.
        QVERIFY(device->Alive());
        QCOMPARE(device->FirmwareVersion(), QStringLiteral("Unknown"));
        // This address and the port below are the values in use until an info datagram brings the
        // unit's own.
        QCOMPARE(device->MulticastIp().DisplayName(), QStringLiteral("239.254.50.123"));
        QCOMPARE(device->MulticastPort(), QStringLiteral("6111"));
        QVERIFY(!device->Status().IsValid());
        QVERIFY(m_rig->communicator.LastStreamFor(UNIT));
        QVERIFY(m_rig->manager.IsDeviceAlive(UNIT_ID));
        // Creation alone is silent on the wire. The first requests are left to Connect.
        QVERIFY(Stream()->Sent().isEmpty());
    }

    // What a change's result says, and how often it went out for it: three
    // sends at most, nothing at all when nothing may be sent.
    void requestCompletesWithItsResult_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("sends");
        QTest::newRow("shown by a status") << "shows" << int(Model::EChangeResult::Confirmed) << 1;
        QTest::newRow("never shown") << "silent" << int(Model::EChangeResult::NotConfirmed) << 3;
        QTest::newRow("no status yet") << "unknown" << int(Model::EChangeResult::NotAnswering) << 0;
        QTest::newRow("closed") << "closed" << int(Model::EChangeResult::Refused) << 0;
        QTest::newRow("first send fails") << "failing" << int(Model::EChangeResult::Refused) << 0;
    }
    void requestCompletesWithItsResult() {
        QFETCH(QString, unit);
        QFETCH(int, result);
        QFETCH(int, sends);
        Open();
        if (unit != QLatin1String("unknown")) Deliver(Status(EXAMPLE_STATUS));
        if (unit == QLatin1String("closed")) m_device->Detach();
        if (unit == QLatin1String("failing")) Stream()->SetFailing(true);
        Model::SettingsChange change;
        change.InputGain = 0x90;
        auto request = m_device->RequestChange(change);
        if (unit == QLatin1String("shows")) {
            m_rig->clock.Advance(30);
            Deliver(Status("0690211140420F80"));
        }
        // Past the last resend and its wait.
        for (int ms = 0; ms < 3500; ms += 50) m_rig->clock.Advance(50);
        QCOMPARE(int(QCoro::waitFor(std::move(request))), result);
        Stream()->SetFailing(false);
        QCOMPARE(ControlPackets(), sends);
        QCOMPARE(KelmDevice::LoopsRunning(), 0);
    }

    // Two changes of one field before a status shows either: the first
    // follows the second, and both learn the result of the value that went out last.
    void aChangeOvertakenFollowsTheLaterOne() {
        Open();
        Deliver(Status(EXAMPLE_STATUS));
        Model::SettingsChange first;
        first.InputGain = 0x90;
        Model::SettingsChange second;
        second.InputGain = 0xA0;
        auto a = m_device->RequestChange(first);
        auto b = m_device->RequestChange(second);
        m_rig->clock.Advance(30);
        Deliver(Status("06A0211140420F80"));
        m_rig->clock.Advance(30);
        QCOMPARE(QCoro::waitFor(std::move(b)), Model::EChangeResult::Confirmed);
        QCOMPARE(QCoro::waitFor(std::move(a)), Model::EChangeResult::Confirmed);
        QCOMPARE(ControlPackets(), 2);
    }

    void creationWithoutARecordGivesNothing() {
        QVERIFY(!Create());
        // The lookup fails before a stream is asked for, so nothing is left open or registered.
        QVERIFY(m_rig->communicator.Requests().empty());
        QVERIFY(!m_rig->manager.IsDeviceAlive(UNIT_ID));
    }

    void secondConnectionForAnOpenUnitGivesNothing() {
        Open();
        QVERIFY(!Create());
        // The count stays at the one request made by Open: the second attempt is turned down
        // before it reaches the communicator. The status that follows shows that the first
        // connection still receives.
        QCOMPARE(m_rig->communicator.Requests().size(), std::size_t(1));
        Deliver(Status(EXAMPLE_STATUS));
        QVERIFY(m_device->Status().IsValid());
    }

    void connectSendsInfoRequestThenKeepalive() {
        Open();
        QVERIFY(QCoro::waitFor(m_device->Connect()));
        QCOMPARE(Stream()->Sent(), (QList<QByteArray>{GET_INFO, KEEPALIVE}));
    }

    // Every row starts from the zero word, so the expected payload holds one field and nothing
    // else. For example, program mode AlwaysOff is 5 in the upper half of the third byte, 50.
    void firstSetterSendsTheZeroWordWithItsChange_data() {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<QByteArray>("packet");
        QTest::newRow("gain") << "gain" << Control("0080000000000000");
        QTest::newRow("input type") << "input" << Control("0100000000000000");
        QTest::newRow("manual input") << "manual" << Control("0400000000000000");
        QTest::newRow("program mode") << "programMode" << Control("0000500000000000");
        QTest::newRow("program mutes") << "programMutes" << Control("0000800000000000");
        QTest::newRow("program state") << "programState" << Control("0000000000000080");
        QTest::newRow("talkback mode") << "talkbackMode" << Control("0000030000000000");
        QTest::newRow("talkback mutes") << "talkbackMutes" << Control("0000080000000000");
        QTest::newRow("talkback state") << "talkbackState" << Control("0000000000000040");
        QTest::newRow("feedback pot") << "feedbackPot" << Control("0000000100000000");
        QTest::newRow("cue pot") << "cuePot" << Control("0000001000000000");
    }

    void firstSetterSendsTheZeroWordWithItsChange() {
        QFETCH(QString, setter);
        QFETCH(QByteArray, packet);
        Open();
        auto task = Apply(*m_device, setter);
        // The packet is already out when the setter returns its unfinished task, so an operator's
        // first change does not wait for the pause.
        QCOMPARE(Stream()->Sent(), QList<QByteArray>{packet});
        QVERIFY(!task.isReady());  // the loop it started is still pausing
        // The 25 ms pause ends with nothing pending, so the loop stops without a second packet and
        // the task completes.
        m_rig->clock.Advance(25);
        QVERIFY(task.isReady());
        QCOMPARE(Stream()->Sent().size(), 1);
    }

    // The first setter sends at once and starts a commit loop. Setters called during its pause
    // change the word, finish immediately and leave the sending to that loop, so three changes
    // cost two packets.
    void burstOfSettersIsMergedIntoTwoPackets() {
        Open();
        auto first = m_device->SetInputGain(0x40);
        m_rig->clock.Advance(2);
        auto second = m_device->SetProgramButtonMode(EButtonMode::Latching);
        m_rig->clock.Advance(3);
        auto third = m_device->SetTalkbackState(true);
        QVERIFY(second.isReady());
        QVERIFY(third.isReady());
        QCOMPARE(Stream()->Sent(), QList<QByteArray>{Control("0040000000000000")});

        // 2 + 3 + 19 is 24 ms, one short of the pause, so the merged packet must still be held
        // back.
        m_rig->clock.Advance(19);  // 24 ms after the first packet
        QCOMPARE(Stream()->Sent().size(), 1);
        m_rig->clock.Advance(1);
        const auto datagrams = Stream()->Datagrams();
        QCOMPARE(datagrams.size(), std::size_t(2));
        // All three changes are in this one word: gain 40, program mode 2 as 20 in the third byte,
        // and talkback on as 40 in the last.
        QCOMPARE(datagrams[1].bytes, Control("0040200000000040"));
        QCOMPARE(datagrams[1].tick - datagrams[0].tick, 25u);
        // Sending the merged packet starts another pause, in which further changes could be
        // collected, so the task that runs the loop is not done yet.
        QVERIFY(!first.isReady());

        m_rig->clock.Advance(25);
        QVERIFY(first.isReady());
        m_rig->clock.Advance(100);
        QCOMPARE(Stream()->Sent().size(), 2);
    }

    void statusDuringAPendingChangeDoesNotOverwriteIt() {
        Open();
        auto first = m_device->SetInputGain(0x10);
        auto second = m_device->SetInputType(EInputSel::Mic);  // pending while the loop pauses
        // The status is stored for readers, but it must not reach the outgoing word while Mic is
        // waiting there. Otherwise the next packet would carry gain FF instead of the 10 set here.
        Deliver(Status("02FF550140420F80"));
        QVERIFY(m_device->Status().IsValid());
        m_rig->clock.Advance(25);
        QCOMPARE(Stream()->Sent().last(), Control("0110000000000000"));
        m_rig->clock.Advance(25);
        QVERIFY(first.isReady());

        // With nothing pending, a changed status becomes the outgoing settings;
        // the state bits stay the ones set here.
        Deliver(Status(EXAMPLE_STATUS));
        auto third = m_device->SetProgramMutesTb(true);
        // The reported settings are 06 80 21 11, and setting the program mute bit turns 21 into
        // A1. The last four bytes stay zero although the status had program on and a meter value,
        // as those are not copied into the word.
        QCOMPARE(Stream()->Sent().last(), Control("0680A11100000000"));
    }

    void statusAndInfoEvents() {
        Open();
        Deliver(Status(EXAMPLE_STATUS));
        Deliver(Status(EXAMPLE_STATUS));
        // The first valid status is news in every part, and makes the panel live.
        QCOMPARE(m_events, (std::vector<StatusChange>{EStatusPart::Liveness | EStatusPart::Settings |
                                                      EStatusPart::ButtonStates |
                                                      EStatusPart::Meter}));
        const auto& status = m_device->Status();
        QCOMPARE(status.InputType(), EInputSel::Phantom);
        QCOMPARE(status.InputGain(), std::uint8_t(128));
        QCOMPARE(status.ProgramButtonMode(), EButtonMode::Latching);
        QCOMPARE(status.MeterLevel(), 1000000u);
        QVERIFY(status.ProgramState());

        Deliver(Info("0201181CEF010203"));
        Deliver(Info("0201181CEF010203"));
        QCOMPARE(m_events.size(), std::size_t(2));
        QCOMPARE(m_events[1], StatusChange(EStatusPart::Info));
        QCOMPARE(m_device->FirmwareVersion(), QStringLiteral("v1.2"));
        QCOMPARE(m_device->MulticastIp().DisplayName(), QStringLiteral("239.1.2.3"));
        QCOMPARE(m_device->MulticastPort(), QStringLiteral("6172"));
        QCOMPARE(Dropped(), std::uint64_t(0));
    }

    void statusNamesWhatChanged_data() {
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<int>("parts");
        const auto row = [](const char* name, const char* payload, StatusChange parts) {
            QTest::newRow(name) << Status(payload) << int(parts.toInt());
        };
        // From the worked example: 06 80 21 11, meter 0F4240, program on.
        row("meter alone", "0680211141420F80", EStatusPart::Meter);
        row("program off", "0680211140420F00", EStatusPart::ButtonStates);
        row("talkback on", "0680211140420FC0", EStatusPart::ButtonStates);
        row("gain", "0690211140420F80", EStatusPart::Settings);
        row("input type", "0580211140420F80", EStatusPart::Settings);
        row("program mode", "0680011140420F80", EStatusPart::Settings);
        row("feedback pot limited", "0680211040420F80", EStatusPart::Settings);
        row("meter and talkback", "0680211100000FC0",
            EStatusPart::Meter | EStatusPart::ButtonStates);
        row("everything", "0590A00100000040",
            EStatusPart::Meter | EStatusPart::ButtonStates | EStatusPart::Settings);
        // Bits that decode to nothing are nothing to show.
        row("undecoded bits", "0680211140420FBF", StatusChange());
        row("the same again", EXAMPLE_STATUS, StatusChange());
    }

    void statusNamesWhatChanged() {
        QFETCH(QByteArray, next);
        QFETCH(int, parts);
        Open();
        Deliver(Status(EXAMPLE_STATUS));
        m_events.clear();
        Deliver(next);
        const std::vector<StatusChange> expected =
            parts == 0 ? std::vector<StatusChange>{}
                       : std::vector<StatusChange>{StatusChange::fromInt(parts)};
        QCOMPARE(m_events, expected);
    }

    // A unit's status that was refused and then comes back unchanged: the
    // panel showed no values meanwhile, so all of it is news again.
    void statusValidAgainNamesEveryPart() {
        Open();
        Deliver(Status(EXAMPLE_STATUS));
        Deliver(Status("0680211140420F"));  // 7 bytes: refused
        QVERIFY(!m_device->Status().IsValid());
        m_events.clear();
        Deliver(Status(EXAMPLE_STATUS));
        QCOMPARE(m_events, (std::vector<StatusChange>{EStatusPart::Liveness | EStatusPart::Settings |
                                                      EStatusPart::ButtonStates |
                                                      EStatusPart::Meter}));
    }

    void datagramsThatAreDropped_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::newRow("GetStatus from the unit") << EngineFromUnit("0200", "", "1000");
        QTest::newRow("SetControl from the unit") << EngineFromUnit("0300", EXAMPLE_STATUS);
        QTest::newRow("GetInfo from the unit") << EngineFromUnit("0500", "", "1000");
        // Just the last magic byte differs, 20 in place of 00; the rest is a valid status, so the
        // magic alone has to cause the drop.
        QTest::newRow("bad magic") << (Bytes("514D204B656C6D20") + Status(EXAMPLE_STATUS).mid(8));
        // One byte short of the 16 a header needs.
        QTest::newRow("short header") << Status(EXAMPLE_STATUS).left(15);
        // The reserved field starts at offset 12 and has to be zero; the 12 bytes before it and
        // the payload after it are left valid.
        QTest::newRow("reserved set")
            << (Status(EXAMPLE_STATUS).left(12) + Bytes("01000000") + Bytes(EXAMPLE_STATUS));
        // A header of 16 bytes and 7 of payload, one fewer than an info needs.
        QTest::newRow("info of 23 bytes") << Info("0201181CEF0102");
        QTest::newRow("empty") << QByteArray();
    }

    void datagramsThatAreDropped() {
        QFETCH(QByteArray, datagram);
        Open();
        Deliver(datagram);
        QVERIFY(m_events.empty());
        QVERIFY(!m_device->Status().IsValid());
        QCOMPARE(m_device->FirmwareVersion(), QStringLiteral("Unknown"));
        QVERIFY(!Check(START));  // no sign of life either
        QCOMPARE(Dropped(), std::uint64_t(1));
    }

    void badStatusPayloadStillCountsAsLife() {
        Open();
        m_rig->clock.Set(START + 500);
        Deliver(Status("07000000"));
        QVERIFY(m_events.empty());
        QVERIFY(Check(START + 1000));
        QCOMPARE(Dropped(), std::uint64_t(1));  // its content is not taken
    }

    void liveness_data() {
        QTest::addColumn<quint32>("statusTick");
        QTest::addColumn<quint32>("checkTick");
        QTest::addColumn<bool>("alive");
        // The limit is inclusive: 7000 ms of silence still counts as alive and 7001 does not.
        QTest::newRow("7000 ms of silence") << quint32(START) << quint32(START + 7000) << true;
        QTest::newRow("7001 ms of silence") << quint32(START) << quint32(START + 7001) << false;
        // From 0xFFFFFF00 to 0x00001000 is 0x1100, or 4352 ms, if the subtraction is allowed to
        // wrap. Comparing the two ticks directly would put the status in the future.
        QTest::newRow("across the wrap") << 0xFFFFFF00u << 0x00001000u << true;
        // A status can arrive after the tick was read. Plain unsigned subtraction would turn 300
        // ms ahead into almost 2^32 ms of silence, so this case has to be recognised as recent.
        QTest::newRow("status newer than the tick")
            << quint32(START + 300) << quint32(START) << true;
        QTest::newRow("status 5 s ahead of the tick")
            << quint32(START + 5000) << quint32(START) << true;
    }

    void liveness() {
        QFETCH(quint32, statusTick);
        QFETCH(quint32, checkTick);
        QFETCH(bool, alive);
        Open();
        m_rig->clock.Set(statusTick);
        Deliver(Status(EXAMPLE_STATUS));
        m_events.clear();
        QCOMPARE(Check(checkTick), alive);
        QCOMPARE(m_device->Alive(), alive);
        QCOMPARE(LivenessEvents(), alive ? 0 : 1);
        QCOMPARE(m_rig->manager.IsDeviceAlive(UNIT_ID), alive);
    }

    // These ticks catch a last status time that merely starts at zero: at tick 1000 it would look
    // one second old, and at 0xFFFFF000 it would look 4096 ms ahead. Either would make a silent
    // unit pass.
    void unitThatNeverAnsweredIsNotAliveAtItsFirstCheck_data() {
        QTest::addColumn<quint32>("tick");
        QTest::newRow("soon after start-up") << 1000u;
        QTest::newRow("just before the wrap") << 0xFFFFF000u;
        QTest::newRow("any time") << quint32(START);
    }

    void unitThatNeverAnsweredIsNotAliveAtItsFirstCheck() {
        QFETCH(quint32, tick);
        m_rig->clock.Set(tick);
        Open();
        QVERIFY(m_device->Alive());
        QVERIFY(!Check(tick));
        QCOMPARE(LivenessEvents(), 1);
    }

    void recoveryAndLongSilence() {
        Open();
        Deliver(Status(EXAMPLE_STATUS));
        m_events.clear();
        QVERIFY(!Check(START + 8000));
        QCOMPARE(LivenessEvents(), 1);

        m_rig->clock.Set(START + 9500);
        Deliver(Status(EXAMPLE_STATUS));  // same payload: no status event
        QCOMPARE(LivenessEvents(), 1);
        QVERIFY(Check(START + 10000));
        QCOMPARE(LivenessEvents(), 2);

        // Silent again, then for 49.7 days: the tick counter wraps past the
        // last status, which must not make it look recent.
        QVERIFY(!Check(START + 20000));
        QCOMPARE(LivenessEvents(), 3);
        constexpr std::uint64_t WRAP = 1ull << 32;
        for (const std::uint64_t later :
             {WRAP - 2000, WRAP, WRAP + 1000, WRAP + 9600, WRAP + 12000}) {
            QVERIFY(!Check(static_cast<std::uint32_t>(START + 9500 + later)));
        }
        QCOMPARE(LivenessEvents(), 3);
    }

    void keepalives_data() {
        QTest::addColumn<int>("controlAfterCheck");
        QTest::addColumn<QList<int>>("keepaliveChecks");
        // Connect sends a keepalive at the start, so six quiet seconds bring the next ones at
        // checks 6 and 12.
        QTest::newRow("idle") << 0 << QList<int>{6, 12};
        // A control packet counts as traffic too: sent at check 10, it moves the next keepalive
        // from 12 to 16.
        QTest::newRow("control packet 4 s after a keepalive") << 10 << QList<int>{6, 16};
    }

    void keepalives() {
        QFETCH(int, controlAfterCheck);
        QFETCH(QList<int>, keepaliveChecks);
        Open();
        Deliver(Info("0201181CEF010203"));  // no info requests in the way
        QVERIFY(QCoro::waitFor(m_device->Connect()));
        // Removes what Connect sent, so that the list starts with the checks.
        Stream()->Clear();

        QList<int> sentAt;
        for (int check = 1; check <= 17; ++check) {
            m_rig->clock.Advance(1000);
            const auto before = Stream()->Sent().count(KEEPALIVE);
            Check(m_rig->clock.Ticks());
            if (Stream()->Sent().count(KEEPALIVE) != before) sentAt.append(check);
            if (check == controlAfterCheck) {
                auto task = m_device->SetCuePotLimited(false);
                Deliver(Status("0000001000000000"));  // the unit took it: nothing is resent
            }
        }
        QCOMPARE(sentAt, keepaliveChecks);
    }

    void infoRequestsUntilAValidInfo() {
        Open();
        QVERIFY(QCoro::waitFor(m_device->Connect()));
        QList<int> requests;
        // Counts the info requests added by a single one-second check, which makes the final list
        // read as one number per second.
        const auto check = [&] {
            const auto before = Stream()->Sent().count(GET_INFO);
            m_rig->clock.Advance(1000);
            Check(m_rig->clock.Ticks());
            requests.append(static_cast<int>(Stream()->Sent().count(GET_INFO) - before));
        };
        check();
        check();
        Deliver(Info("0A02181CEF010203"));
        check();
        check();
        Deliver(Info("0A02181CEF0102"));  // wrong size: the info is invalid again
        check();
        QCOMPARE(requests, (QList<int>{1, 1, 0, 0, 1}));
        // The malformed info restarted the requests but did not wipe the version read earlier,
        // where 0A 02 gives v2.10.
        QCOMPARE(m_device->FirmwareVersion(), QStringLiteral("v2.10"));
    }

    // A spoofed info must not outlive a reconnection: once the unit is back
    // after a silence, info is asked for every second until one arrives.
    void infoRequestedAgainWhenTheUnitComesBack() {
        Open();
        Deliver(Status(EXAMPLE_STATUS));
        Deliver(Info("0201181CEF010203"));  // a spoofed one, say
        QVERIFY(Check(START + 1000));
        QCOMPARE(Stream()->Sent().count(GET_INFO), 0);

        QVERIFY(!Check(START + 9000));
        QCOMPARE(Stream()->Sent().count(GET_INFO), 0);
        m_rig->clock.Set(START + 9500);
        Deliver(Status("0280211140420F80"));
        QVERIFY(Check(START + 10000));
        QCOMPARE(Stream()->Sent().count(GET_INFO), 1);
        QVERIFY(Check(START + 11000));  // the answer was lost: asked again
        QCOMPARE(Stream()->Sent().count(GET_INFO), 2);

        m_events.clear();
        Deliver(Info("0A02181CEF010203"));
        QCOMPARE(m_events, std::vector<StatusChange>{EStatusPart::Info});
        QCOMPARE(m_device->FirmwareVersion(), QStringLiteral("v2.10"));
        QVERIFY(Check(START + 12000));
        QVERIFY(Check(START + 13000));
        QCOMPARE(Stream()->Sent().count(GET_INFO), 2);

        // The same info again after another silence still ends the requests.
        QVERIFY(!Check(START + 21000));
        m_rig->clock.Set(START + 21500);
        Deliver(Status(EXAMPLE_STATUS));
        QVERIFY(Check(START + 22000));
        QCOMPARE(Stream()->Sent().count(GET_INFO), 3);
        Deliver(Info("0A02181CEF010203"));
        QVERIFY(Check(START + 23000));
        QCOMPARE(Stream()->Sent().count(GET_INFO), 3);
    }

    void failedSendsAreContained() {
        Open();
        Stream()->SetFailing(true);
        // A failed write turns into a false result here instead of an exception reaching the
        // caller.
        QVERIFY(!QCoro::waitFor(m_device->Connect()));
        QVERIFY(!Check(START + 6000));  // completes, and says what it found

        auto setter = m_device->SetInputGain(0x20);
        auto merged = m_device->SetInputType(EInputSel::Mic);
        m_rig->clock.Advance(50);
        // The error belongs to the setter that ran the commit loop. The merged one had already
        // finished after leaving its change in the word, so it carries none.
        QVERIFY(Testing::FaultOf(std::move(setter)));
        QVERIFY(!Testing::FaultOf(std::move(merged)));

        Stream()->SetFailing(false);
        auto retry = m_device->SetTalkbackMutesPgm(true);
        // The next setter sends at once, so the failed loop has not blocked later ones. Mic and
        // gain 20 are still in the word and go out together with the new change.
        QCOMPARE(Stream()->Sent(), QList<QByteArray>{Control("0120080000000000")});
        m_rig->clock.Advance(25);
        QVERIFY(!Testing::FaultOf(std::move(retry)));
    }

    void checkInTheGapBeforeTheStreamArrives() {
        m_rig->discovery.Report(EngineMakeRecord(UNIT));
        // Holds creation at the point where the device is registered with the manager but has no
        // stream yet.
        m_rig->communicator.StreamGate().Close();
        auto creation = KelmDevice::CreateNew(QStringLiteral("Studio A"), UNIT_ID, &m_rig->manager);
        QVERIFY(!creation.isReady());
        QCoro::waitFor(m_rig->manager.Start());
        m_rig->timer->Fire();  // checks the registered connection, which has no writer yet
        m_rig->communicator.StreamGate().Open();
        m_device = QCoro::waitFor(creation);
        QVERIFY(m_device);
        // A check without a stream must not judge the unit: with one, a unit that has not answered
        // is found not alive at its first check.
        QVERIFY(m_device->Alive());
        QVERIFY(QCoro::waitFor(m_device->Connect()));
        QCOMPARE(Stream()->Sent(), (QList<QByteArray>{GET_INFO, KEEPALIVE}));
    }

    void newStreamTakesOverTheSends() {
        Open();
        auto replacement = std::make_shared<Testing::RecordingStream>();
        const auto old = Stream();
        m_device->SetStream(replacement);
        QVERIFY(QCoro::waitFor(m_device->Connect()));
        QVERIFY(old->Sent().isEmpty());
        QCOMPARE(replacement->Sent(), (QList<QByteArray>{GET_INFO, KEEPALIVE}));
    }

    void streamReplacedDuringASend() {
        Open();
        const auto old = Stream();
        old->WriteGate().Close();
        auto connect = m_device->Connect();  // the info request waits inside the old stream
        const auto replacement = std::make_shared<Testing::RecordingStream>();
        m_device->SetStream(replacement);
        old->WriteGate().Open();
        QVERIFY(connect.isReady());
        QCOMPARE(old->Sent(), QList<QByteArray>{GET_INFO});
        QCOMPARE(replacement->Sent(), QList<QByteArray>{KEEPALIVE});
    }

    void sendsNeverOverlap() {
        Open();
        const auto stream = Stream();
        stream->WriteGate().Close();
        auto setter = m_device->SetInputGain(0x7F);
        // At 6000 ms a keepalive is due and no info has arrived, so this check has two datagrams
        // to send, as does the Connect below.
        auto check = m_device->CheckAlive(START + 6000);  // wants an info request and a keepalive
        auto connect = m_device->Connect();
        // One write is inside the stream; the other senders queue in the device before they get
        // there.
        QCOMPARE(stream->WriteGate().Waiting(), std::size_t(1));

        stream->WriteGate().Open();
        const auto sent = stream->Sent();
        // One control packet, two datagrams from the check and two from Connect. Nothing is lost
        // or merged by waiting.
        QCOMPARE(sent.size(), 5);
        QCOMPARE(sent.first(), Control("007F000000000000"));
        QCOMPARE(sent.count(GET_INFO), 2);
        QCOMPARE(sent.count(KEEPALIVE), 2);
        QCOMPARE(stream->MaxConcurrentWrites(), 1);
        QVERIFY(check.isReady());
        QVERIFY(connect.isReady());
    }

    void detachedConnectionFinishesItsCommit() {
        Open();
        const std::weak_ptr<KelmDevice> watch = m_device;
        const auto stream = Stream();
        auto setter = m_device->SetInputGain(1);
        // This change is still pending when the device is detached, so the loop has one more
        // packet to send.
        auto merged = m_device->SetInputGain(2);
        m_device->Detach();
        m_device.reset();
        // Dropping the last outside pointer does not destroy the device in the middle of a commit,
        // because the running loop keeps its own reference.
        QVERIFY(!watch.expired());  // its commit loop still holds it

        Deliver(Status(EXAMPLE_STATUS));
        QVERIFY(!m_rig->manager.IsDeviceAlive(UNIT_ID));
        m_rig->clock.Advance(25);
        QCOMPARE(stream->Sent().last(), Control("0002000000000000"));
        m_rig->clock.Advance(25);
        QVERIFY(setter.isReady());
        // The loop sends the pending gain at 25 ms, pauses once more and ends at 50 ms, and with
        // it goes the last reference.
        QVERIFY(watch.expired());
    }

    // The unit keeps reporting its old settings: the change goes out twice
    // more, a second apart, carrying the operator's value over what the word
    // took from the statuses; then it is marked not confirmed until a status
    // shows it.
    void unconfirmedChangeIsSentAgainThenMarked_data() {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<quint64>("field");
        using namespace Model::SettingsFields;
        // The casts give the value the type the column was declared with, which is checked when a
        // row is filled. The field is the mask expected from UnconfirmedFields once the change is
        // given up.
        QTest::newRow("gain") << "gain" << Control("0080000000000000") << quint64(INPUT_GAIN);
        QTest::newRow("input type")
            << "input" << Control("0100000000000000") << quint64(INPUT_TYPE);
        QTest::newRow("manual input")
            << "manual" << Control("0400000000000000") << quint64(MANUAL_INPUT_CONTROL);
        QTest::newRow("program mode")
            << "programMode" << Control("0000500000000000") << quint64(PROGRAM_BUTTON_MODE);
        QTest::newRow("program mutes")
            << "programMutes" << Control("0000800000000000") << quint64(PROGRAM_MUTES_TB);
        QTest::newRow("program state")
            << "programState" << Control("0000000000000080") << quint64(PROGRAM_STATE);
        QTest::newRow("talkback mode")
            << "talkbackMode" << Control("0000030000000000") << quint64(TALKBACK_BUTTON_MODE);
        QTest::newRow("talkback mutes")
            << "talkbackMutes" << Control("0000080000000000") << quint64(TALKBACK_MUTES_PGM);
        QTest::newRow("talkback state")
            << "talkbackState" << Control("0000000000000040") << quint64(TALKBACK_STATE);
        QTest::newRow("feedback pot")
            << "feedbackPot" << Control("0000000100000000") << quint64(FEEDBACK_POT_LIMITED);
        QTest::newRow("cue pot") << "cuePot" << Control("0000001000000000")
                                 << quint64(CUE_POT_LIMITED);
    }

    void unconfirmedChangeIsSentAgainThenMarked() {
        QFETCH(QString, setter);
        QFETCH(QByteArray, packet);
        QFETCH(quint64, field);
        constexpr const char* OLD = "0000000020000000";  // all defaults, meter moving
        Open();
        Deliver(Status(OLD));
        auto task = Apply(*m_device, setter);
        QCOMPARE(Stream()->Sent(), QList<QByteArray>{packet});

        Reporting(OLD, 999);
        QCOMPARE(ControlPackets(), 1);
        m_rig->clock.Advance(1);
        QCOMPARE(ControlPackets(), 2);
        QCOMPARE(Stream()->Sent().last(), packet);
        Reporting(OLD, 999);
        QCOMPARE(ControlPackets(), 2);
        m_rig->clock.Advance(1);
        QCOMPARE(ControlPackets(), 3);
        QCOMPARE(Stream()->Sent().last(), packet);
        QCOMPARE(m_device->UnconfirmedFields(), quint64(0));
        QCOMPARE(ConfirmationEvents(), 0);

        QCOMPARE(Resends(), std::uint64_t(2));

        Reporting(OLD, 1000);
        QCOMPARE(m_device->UnconfirmedFields(), field);
        QCOMPARE(ConfirmationEvents(), 1);
        Reporting(OLD, 5000);
        QCOMPARE(ControlPackets(), 3);
        QCOMPARE(Resends(), std::uint64_t(2));
        QCOMPARE(ConfirmationEvents(), 1);

        // Shown at last (taken on the unit, say): the mark goes.
        Deliver(Status(packet.mid(16).toHex().constData()));
        QCOMPARE(m_device->UnconfirmedFields(), quint64(0));
        QCOMPARE(ConfirmationEvents(), 2);
    }

    void changeConfirmedByAStatusIsNotSentAgain() {
        Open();
        auto task = m_device->SetInputGain(0x40);
        Reporting("00FF000000000000", 300);  // sent before the unit took it
        Deliver(Status("0040000000000000"));
        Reporting("0040000000000000", 5000);
        QCOMPARE(ControlPackets(), 1);
        QCOMPARE(ConfirmationEvents(), 0);
        QCOMPARE(m_device->UnconfirmedFields(), quint64(0));
        QCOMPARE(Resends(), std::uint64_t(0));
        QCOMPARE(Dropped(), std::uint64_t(0));  // statuses the unit sent are all taken
    }

    // Lost once, then taken: one resend and no mark.
    void changeConfirmedAfterAResend() {
        Open();
        auto task = m_device->SetProgramState(true);
        Reporting("0000000000000000", 1000);
        QCOMPARE(ControlPackets(), 2);
        Reporting("0000000000000080", 5000);
        QCOMPARE(ControlPackets(), 2);
        QCOMPARE(Resends(), std::uint64_t(1));
        QCOMPARE(m_device->UnconfirmedFields(), quint64(0));
        QCOMPARE(ConfirmationEvents(), 0);
    }

    // Only the changes the statuses do not show are marked; a new change of a
    // marked control clears its mark and starts over.
    void markCoversOnlyWhatWasNotShownAndClearsOnANewChange() {
        using namespace Model::SettingsFields;
        Open();
        auto gain = m_device->SetInputGain(0x40);
        auto mode = m_device->SetTalkbackButtonMode(EButtonMode::Latching);
        // Four seconds are enough for both resends and the last wait, which end about three
        // seconds after the change.
        Reporting("0040000000000000", 4000);  // the gain is taken, the mode is not
        QCOMPARE(m_device->UnconfirmedFields(), TALKBACK_BUTTON_MODE);
        QCOMPARE(ConfirmationEvents(), 1);

        const int sent = ControlPackets();
        auto again = m_device->SetTalkbackButtonMode(EButtonMode::Cough);
        QCOMPARE(m_device->UnconfirmedFields(), quint64(0));
        QCOMPARE(ConfirmationEvents(), 2);
        // The new change goes out immediately as one packet, and the confirmed gain of 40 is still
        // in it beside the new mode.
        QCOMPARE(ControlPackets(), sent + 1);
        QCOMPARE(Stream()->Sent().last(), Control("0040030000000000"));
        Reporting("0040030000000000", 4000);
        QCOMPARE(ControlPackets(), sent + 1);
        QCOMPARE(m_device->UnconfirmedFields(), quint64(0));
    }

    void detachedConnectionSendsNothingAgain() {
        Open();
        auto task = m_device->SetInputGain(0x40);
        m_device->Detach();
        // Long enough for both resends and the mark. Detaching lets a running commit finish but
        // ends the wait for a confirmation.
        m_rig->clock.Advance(5000);
        QCOMPARE(ControlPackets(), 1);
        QCOMPARE(m_device->UnconfirmedFields(), quint64(0));
    }

    void lastStatusTimeIsTheArrivalOfTheLastStatus() {
        Open();
        QVERIFY(m_device->LastStatusTime().isNull());
        const QDateTime before = QDateTime::currentDateTime();
        Deliver(Status("07000000"));  // a bad payload is still a status that arrived
        const QDateTime after = QDateTime::currentDateTime();
        const QDateTime seen = m_device->LastStatusTime();
        QVERIFY(!seen.isNull());
        // This time comes from the system clock and not from the rig, so it can only be placed
        // between two readings, with a millisecond of slack at either end.
        QVERIFY(seen >= before.addMSecs(-1) && seen <= after.addMSecs(1));
        QCOMPARE(seen.timeSpec(), Qt::LocalTime);
    }

    // The vendor may be given in either of two spellings and the model in either of two values.
    // Underscores in front of the model are accepted, while a trailing space on vendor or model
    // makes the match fail.
    void compatibility_data() {
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("compatible");
        QTest::newRow("vendor id, model 20") << "5175696C6C6D6572"
                                             << "0000000000000020" << true;
        QTest::newRow("vendor id, model 21") << "5175696C6C6D6572"
                                             << "0000000000000021" << true;
        QTest::newRow("vendor word, model 20") << "QUILLMER"
                                               << "0000000000000020" << true;
        QTest::newRow("vendor word, model 21") << "QUILLMER"
                                               << "0000000000000021" << true;
        QTest::newRow("model behind underscores") << "QUILLMER"
                                                  << "__0000000000000021" << true;
        QTest::newRow("other model") << "5175696C6C6D6572"
                                     << "0000000000000022" << false;
        QTest::newRow("model with a space") << "5175696C6C6D6572"
                                            << "0000000000000020 " << false;
        QTest::newRow("other vendor") << "4F54484552"
                                      << "0000000000000020" << false;
        QTest::newRow("vendor with a space") << "QUILLMER "
                                             << "0000000000000020" << false;
        QTest::newRow("no vendor") << ""
                                   << "0000000000000020" << false;
        QTest::newRow("no model") << "QUILLMER"
                                  << "" << false;
    }

    void compatibility() {
        QFETCH(QString, vendor);
        QFETCH(QString, model);
        QFETCH(bool, compatible);
        auto attributes = std::make_shared<Model::AttributeMap>();
        // An empty column leaves the attribute out of the record, so those rows test a missing key
        // and not an empty value.
        if (!vendor.isEmpty()) attributes->insert(QStringLiteral("vid"), vendor);
        if (!model.isEmpty()) attributes->insert(QStringLiteral("model"), model);
        const Model::DeviceDiscoveryInformation info(QStringLiteral("unit"), QStringLiteral("Unit"),
                                                     QStringLiteral("_netaudio-cmc._udp"),
                                                     Platform::HostName(UNIT), PORT, attributes);
        QCOMPARE(KelmDevice::IsKelmDevice(info), compatible);
    }

    // The record upper-cases the vendor it takes from "vid" or "mf", so a
    // vendor word written in lower case reaches the test as "QUILLMER".
    void lowerCaseVendorReachesTheTestUpperCased() {
        auto attributes = std::make_shared<Model::AttributeMap>();
        attributes->insert(QStringLiteral("mf"), QStringLiteral("quillmer"));
        attributes->insert(QStringLiteral("model"), QStringLiteral("0000000000000020"));
        const Model::DeviceDiscoveryInformation info(QStringLiteral("unit"), QStringLiteral("Unit"),
                                                     QStringLiteral("_netaudio-cmc._udp"),
                                                     Platform::HostName(UNIT), PORT, attributes);
        // Checked before the match itself, so that a failure shows whether the record or the
        // device test is at fault.
        QCOMPARE(info.VendorId(), std::optional<QString>(QStringLiteral("QUILLMER")));
        QVERIFY(KelmDevice::IsKelmDevice(info));
    }
};

// Runs the tests on a core application without a display, while still providing the event loop
// that waiting on tasks relies on.
QTEST_GUILESS_MAIN(tst_KelmDevice)
#include "tst_KelmDevice.moc"
