#include <QCoroTask>
#include <QtTest>
#include <memory>

#include "ModelImpl/DeviceManager.h"
#include "ModelImpl/NetworkMonitor.h"
#include "support/EngineFakes.h"
#include "support/ManualClock.h"
#include "support/TaskWaiting.h"

using namespace KelmControl;
using Model::DeviceInfoPtr;
using Testing::EngineFakeManagedDevice;
using Testing::EngineMakeRecord;

namespace {

const QString PORT = QStringLiteral("41161");

QString IdOf(const QString& address) { return address + u':' + PORT; }

}  // namespace

class tst_DeviceManager : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Testing::EngineRig> m_rig;
    // Shared by the devices of one test, so the order of entries across units is visible. A check
    // adds "begin", the id and the tick time, then later "end" and the id.
    std::shared_ptr<QList<QString>> m_checkLog;

    // Only creates the connection; the manager does not know it until AddDevice. The helpers in
    // this section are not slots, so Qt Test does not run them as tests.
    std::shared_ptr<EngineFakeManagedDevice> MakeDevice(const QString& address) {
        return std::make_shared<EngineFakeManagedDevice>(IdOf(address), m_checkLog);
    }

    // A unit the monitor knows, registered with the manager.
    std::shared_ptr<EngineFakeManagedDevice> Register(const QString& address) {
        // The report has to come before AddDevice, which returns null for a unit the monitor has
        // not seen.
        m_rig->discovery.Report(EngineMakeRecord(address));
        auto device = MakeDevice(address);
        const auto info = QCoro::waitFor(m_rig->manager.AddDevice(device));
        // QVERIFY returns without a value on failure and so cannot be used in a function that
        // returns a pointer; this aborts the run instead.
        if (!info) qFatal("the unit was not registered");
        return device;
    }

    void Started() { QCoro::waitFor(m_rig->manager.Start()); }

    // Lets the checks of one tick through, one at a time, as they begin.
    void RunChecks(const std::map<QString, std::shared_ptr<EngineFakeManagedDevice>>& devices) {
        // Opening a gate lets the waiting check end and the next one begin, which puts a new
        // "begin" last in the log. The count bounds the loop to one pass per device, and an empty
        // log ends it at once.
        for (std::size_t i = 0; i < devices.size() && !m_checkLog->isEmpty(); ++i) {
            const QStringList last = m_checkLog->last().split(u' ');
            // If the last entry is an "end", no check is waiting at a gate and there is nothing to
            // open.
            if (last.first() != QStringLiteral("begin")) return;
            // The id is the second word of the entry. A unit missing from the map makes at()
            // throw, so callers pass each unit that may be waiting.
            devices.at(last.at(1))->CheckGate().Open();
        }
    }

private slots:
    void init() {
        // The predicate accepts each record, so no test loses a unit to filtering.
        m_rig = std::make_unique<Testing::EngineRig>(
            [](const Model::DeviceDiscoveryInformation&) { return true; });
        m_checkLog = std::make_shared<QList<QString>>();
    }

    // Destroys the manager and its fakes after each test, also after a failed one, so nothing
    // carries over.
    void cleanup() { m_rig.reset(); }

    void startAndStop() {
        // Building the rig must have no effect on timer or transport; both begin with Start.
        QVERIFY(!m_rig->timer->IsRunning());
        QCOMPARE(m_rig->communicator.Starts(), 0);
        Started();
        QCOMPARE(m_rig->communicator.Starts(), 1);
        QVERIFY(m_rig->timer->IsRunning());
        // One tick is one second. The tests that count ticks or advance the clock by 1000 build on
        // this.
        QCOMPARE(m_rig->timer->Interval(), std::chrono::milliseconds(1000));
        QCoro::waitFor(m_rig->manager.Stop());
        QVERIFY(!m_rig->timer->IsRunning());
        QCOMPARE(m_rig->communicator.Stops(), 1);
    }

    void registrationGivesTheRecordAndAStream() {
        const auto record = EngineMakeRecord(QStringLiteral("192.168.1.20"));
        m_rig->discovery.Report(record);
        const auto device = MakeDevice(QStringLiteral("192.168.1.20"));
        // The caller gets the record the monitor holds for this id.
        QCOMPARE(QCoro::waitFor(m_rig->manager.AddDevice(device)), record);

        const auto requests = m_rig->communicator.Requests();
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(requests[0].address, QStringLiteral("192.168.1.20"));
        QCOMPARE(requests[0].port, PORT);
        QCOMPARE(device->Streams().size(), std::size_t(1));
        // The stream handed to the device must be the one the communicator made for this request.
        // The cast only brings both sides to the same pointer type for QCOMPARE.
        QCOMPARE(device->Streams()[0],
                 std::static_pointer_cast<Platform::IOutputStream>(requests[0].stream));
    }

    void unknownUnitIsNotRegistered() {
        const auto device = MakeDevice(QStringLiteral("192.168.1.20"));
        QCOMPARE(QCoro::waitFor(m_rig->manager.AddDevice(device)), DeviceInfoPtr{});
        // An unknown unit is turned away before a stream is requested, so no stream is left
        // without an owner.
        QVERIFY(m_rig->communicator.Requests().empty());
        m_rig->communicator.Deliver("x", QStringLiteral("192.168.1.20"), PORT);
        QVERIFY(device->Received().empty());
        // A null connection is answered like an unknown unit, with a null record and no failure.
        QCOMPARE(QCoro::waitFor(m_rig->manager.AddDevice(nullptr)), DeviceInfoPtr{});
    }

    void secondConnectionForARegisteredId() {
        const auto first = Register(QStringLiteral("192.168.1.20"));
        const auto second = MakeDevice(QStringLiteral("192.168.1.20"));
        const auto info = QCoro::waitFor(m_rig->manager.AddDevice(second));
        QCOMPARE(info, m_rig->monitor.GetInfoFor(IdOf(QStringLiteral("192.168.1.20"))));
        // The second connection gets the record but no stream, and no further stream is requested:
        // the id stays with the connection that came first.
        QVERIFY(second->Streams().empty());
        QCOMPARE(m_rig->communicator.Requests().size(), std::size_t(1));

        // It never got registered, so it cannot unregister the first one.
        m_rig->manager.RemoveDevice(second.get());
        // Removal goes by the connection object, not by its id. If it went by id, the first
        // connection would no longer receive this datagram.
        m_rig->communicator.Deliver("x", QStringLiteral("192.168.1.20"), PORT);
        QCOMPARE(first->Received().size(), std::size_t(1));
        QVERIFY(second->Received().empty());
    }

    void streamFailureLeavesTheIdFree() {
        m_rig->discovery.Report(EngineMakeRecord(QStringLiteral("192.168.1.20")));
        m_rig->communicator.FailStreamsFor(QStringLiteral("192.168.1.20"));
        const auto device = MakeDevice(QStringLiteral("192.168.1.20"));
        // The device claims to be alive, so the false answer from IsDeviceAlive below can only
        // mean that it is not registered.
        device->SetAlive(true);
        // The stream failure reaches the caller of AddDevice, and the half-finished registration
        // is undone: neither the liveness query nor a datagram finds the device afterwards.
        QVERIFY(Testing::FaultOf(m_rig->manager.AddDevice(device)));
        QVERIFY(device->Streams().empty());
        QVERIFY(!m_rig->manager.IsDeviceAlive(device->Id()));
        m_rig->communicator.Deliver("x", QStringLiteral("192.168.1.20"), PORT);
        QVERIFY(device->Received().empty());
    }

    // Address and port must both match the registered unit. Each of the other rows changes one of
    // them and expects silence.
    void routingBySenderAddressAndPort_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("unit address and control port") << "192.168.1.20"
                                                       << "41161" << true;
        QTest::newRow("other port") << "192.168.1.20"
                                    << "41162" << false;
        QTest::newRow("other address") << "192.168.1.21"
                                       << "41161" << false;
        QTest::newRow("multicast port") << "192.168.1.20"
                                        << "6111" << false;
    }

    void routingBySenderAddressAndPort() {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(bool, reaches);
        const auto device = Register(QStringLiteral("192.168.1.20"));
        m_rig->communicator.Deliver(QByteArray("\x01\x02\x03", 3), address, port);
        const auto received = device->Received();
        QCOMPARE(received.size(), std::size_t(reaches ? 1 : 0));
        if (reaches) QCOMPARE(received[0], QByteArray("\x01\x02\x03", 3));
        // What reaches no connection is counted for the metrics; the rest is the connection's to judge.
        QCOMPARE(m_rig->manager.Counters().datagramsDropped.load(), std::uint64_t(reaches ? 0 : 1));
    }

    void interleavedUnitsEachGetTheirOwn() {
        std::vector<std::shared_ptr<EngineFakeManagedDevice>> devices;
        for (int i = 0; i < 64; ++i)
            devices.push_back(Register(QStringLiteral("10.77.1.%1").arg(i)));
        // Delivers in the reverse of the registration order, three rounds over, so routing that
        // relied on position or on the last unit used would mix the units up. Unit 5 must end with
        // exactly three datagrams reading "5".
        for (int round = 0; round < 3; ++round) {
            for (int i = 63; i >= 0; --i) {
                m_rig->communicator.Deliver(QByteArray::number(i),
                                            QStringLiteral("10.77.1.%1").arg(i), PORT);
            }
        }
        for (int i = 0; i < 64; ++i) {
            QCOMPARE(devices[static_cast<std::size_t>(i)]->Received(),
                     std::vector<QByteArray>(3, QByteArray::number(i)));
        }
    }

    // The numbers routing goes by; anything else is routed nowhere.
    void endpointKey_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        // The key needs 48 bits, 32 for the address and 16 for the port, so it is never negative
        // in this type and -1 is free to stand for "no key".
        QTest::addColumn<qint64>("key");
        // The address bytes come first: 192, 168, 1, 20 are C0 A8 01 14. The port follows in the
        // low 16 bits: 41161 is A0C9.
        QTest::newRow("unit") << "192.168.1.20"
                              << "41161" << qint64(0xC0A80114A0C9);
        QTest::newRow("port 0") << "10.0.0.1"
                                << "0" << qint64(0x0A0000010000);
        QTest::newRow("port 65535") << "10.0.0.1"
                                    << "65535" << qint64(0x0A000001FFFF);
        QTest::newRow("port 65536") << "10.0.0.1"
                                    << "65536" << qint64(-1);
        // The value 41161 would fit, but six characters are refused, so a port padded with a zero
        // does not match the plain one.
        QTest::newRow("port of six digits") << "10.0.0.1"
                                            << "041161" << qint64(-1);
        QTest::newRow("empty port") << "10.0.0.1"
                                    << "" << qint64(-1);
        // Five characters long, so a length limit alone would let it through; the sign itself has
        // to be refused.
        QTest::newRow("signed port") << "10.0.0.1"
                                     << "+4116" << qint64(-1);
        // Only an IPv4 address fits into the 32 bits, so IPv6 addresses and names have no key.
        QTest::newRow("IPv6") << "fe80::1"
                              << "41161" << qint64(-1);
        QTest::newRow("domain name") << "unit.local"
                                     << "41161" << qint64(-1);
    }

    void endpointKey() {
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(qint64, key);
        const auto found =
            ModelImpl::ConcurrentDeviceMap::EndpointKey(Platform::HostName(address), port);
        QCOMPARE(found ? static_cast<qint64>(*found) : qint64(-1), key);
    }

    void removedConnectionIsNoLongerReached() {
        const auto device = Register(QStringLiteral("192.168.1.20"));
        m_rig->manager.RemoveDevice(nullptr);
        m_rig->communicator.Deliver("a", QStringLiteral("192.168.1.20"), PORT);
        m_rig->manager.RemoveDevice(device.get());
        m_rig->communicator.Deliver("b", QStringLiteral("192.168.1.20"), PORT);
        QCOMPARE(device->Received(), (std::vector<QByteArray>{"a"}));
        QCOMPARE(m_rig->manager.Counters().datagramsDropped.load(), std::uint64_t(1));

        Started();
        m_rig->timer->Fire();
        QVERIFY(m_checkLog->isEmpty());
    }

    void discoveryRefreshAtEveryFifthTick() {
        Started();
        QList<int> refreshedAt;
        for (int tick = 1; tick <= 15; ++tick) {
            // Comparing the count before and after each tick records on which ticks a refresh
            // happened. The total alone would also accept three refreshes at the wrong ticks.
            const int before = m_rig->discovery.Refreshes();
            m_rig->timer->Fire();
            if (m_rig->discovery.Refreshes() != before) refreshedAt.append(tick);
        }
        QCOMPARE(refreshedAt, (QList<int>{5, 10, 15}));
    }

    void checksRunOneAfterTheOtherWithOneTick() {
        std::map<QString, std::shared_ptr<EngineFakeManagedDevice>> devices;
        for (const char* address : {"192.168.1.20", "192.168.1.21", "192.168.1.22"}) {
            auto device = Register(QString::fromLatin1(address));
            // Closed before the timer fires, so the first check stops halfway and shows whether
            // the others wait for it.
            device->CheckGate().Close();
            devices[device->Id()] = device;
        }
        Started();
        m_rig->clock.Set(250000);
        m_rig->timer->Fire();
        QCOMPARE(m_checkLog->size(), 1);  // the others wait for the first
        // Moves the clock while two checks have yet to begin. Their entries must still say 250000,
        // so the time is taken once per tick and not once per check.
        m_rig->clock.Set(251000);
        RunChecks(devices);

        QCOMPARE(m_checkLog->size(), 6);
        QSet<QString> checked;
        // Entries come in pairs, a begin directly followed by the end of the same unit;
        // overlapping checks would put two begins next to each other.
        for (int i = 0; i < 6; i += 2) {
            const QStringList begin = m_checkLog->at(i).split(u' ');
            QCOMPARE(begin.at(0), QStringLiteral("begin"));
            QCOMPARE(begin.at(2), QStringLiteral("250000"));
            QCOMPARE(m_checkLog->at(i + 1), QStringLiteral("end ") + begin.at(1));
            checked.insert(begin.at(1));
        }
        // Three different ids rule out one unit being checked three times. The order among the
        // units is left open.
        QCOMPARE(checked.size(), 3);
    }

    void failingCheckDoesNotStopTheOthers() {
        std::map<QString, std::shared_ptr<EngineFakeManagedDevice>> devices;
        for (const char* address : {"192.168.1.20", "192.168.1.21", "192.168.1.22"}) {
            auto device = Register(QString::fromLatin1(address));
            // Each of the units fails, so whichever is checked first, the ones behind it have to
            // survive a failure.
            device->SetCheckFails(true);
            devices[device->Id()] = device;
        }
        Started();
        m_rig->timer->Fire();
        QCOMPARE(m_checkLog->size(), 6);
        // The second tick shows that a failed check neither unregisters the unit nor ends the
        // periodic work: three units with two entries each add 6 to the log.
        m_rig->timer->Fire();
        QCOMPARE(m_checkLog->size(), 12);
    }

    void refusedRefreshDoesNotStopTheChecks() {
        Register(QStringLiteral("192.168.1.20"));
        Started();
        m_rig->discovery.SetRefreshFails(true);
        for (int tick = 1; tick <= 5; ++tick) m_rig->timer->Fire();
        // A refused refresh still counts as an attempt. The checks went on through the failing
        // tick as well: five ticks with two entries each give 10.
        QCOMPARE(m_rig->discovery.Refreshes(), 1);
        QCOMPARE(m_checkLog->size(), 10);
        m_rig->discovery.SetRefreshFails(false);
        for (int tick = 1; tick <= 5; ++tick) m_rig->timer->Fire();
        // The next attempt comes at the tenth tick, so a refusal is not retried early and does not
        // shift the rhythm of five.
        QCOMPARE(m_rig->discovery.Refreshes(), 2);
    }

    void isDeviceAliveAsksTheRegisteredConnection() {
        m_rig->discovery.Report(EngineMakeRecord(QStringLiteral("192.168.1.21")));
        // Being known to the monitor is not enough; without a registered connection the answer is
        // false.
        QVERIFY(!m_rig->manager.IsDeviceAlive(IdOf(QStringLiteral("192.168.1.21"))));

        const auto device = Register(QStringLiteral("192.168.1.20"));
        QVERIFY(!m_rig->manager.IsDeviceAlive(device->Id()));
        device->SetAlive(true);
        QVERIFY(m_rig->manager.IsDeviceAlive(device->Id()));

        // The monitor keeps an expired unit while its connection is alive.
        m_rig->discovery.Prune();
        m_rig->discovery.Prune();
        m_rig->discovery.Prune();
        m_rig->discovery.Prune();
        QVERIFY(m_rig->monitor.GetInfoFor(device->Id()));
        // This unit was reported too but has no connection, so the same four prunes removed it.
        QVERIFY(!m_rig->monitor.GetInfoFor(IdOf(QStringLiteral("192.168.1.21"))));
        device->SetAlive(false);
        m_rig->discovery.Prune();
        // The unit had long expired and only its live connection kept it, so a single prune is
        // enough now.
        QVERIFY(!m_rig->monitor.GetInfoFor(device->Id()));
    }

    void settingsChangeGivesNewStreamsAndRestartsTheTimer() {
        const auto a = Register(QStringLiteral("192.168.1.20"));
        const auto b = Register(QStringLiteral("192.168.1.21"));
        Started();
        QCoro::waitFor(m_rig->manager.OnMulticastSettingsChanged());

        QCOMPARE(m_rig->communicator.Rebuilds(), 1);
        for (const auto& device : {a, b}) {
            const auto streams = device->Streams();
            // The first stream came with the registration, the second with the rebuilt socket.
            // They have to differ, as the old one belongs to the socket that was replaced.
            QCOMPARE(streams.size(), std::size_t(2));
            QVERIFY(streams[1] != streams[0]);
        }
        QVERIFY(m_rig->timer->IsRunning());
        // Once by Start and once after the settings change.
        QCOMPARE(m_rig->timer->Starts(), 2);
        m_rig->timer->Fire();
        // Two units with a begin and an end each: one tick still checks a unit once after the
        // restart.
        QCOMPARE(m_checkLog->size(), 4);
    }

    void settingsChangeWithFailures_data() {
        QTest::addColumn<bool>("rebuildFails");
        QTest::addColumn<int>("newStreams");
        // One refusal must not keep the other units from getting their stream: with three units
        // and one refused, two are renewed.
        QTest::newRow("one stream refused") << false << 2;
        // Without a new socket there is nothing to make streams from, so the units keep the one
        // they have.
        QTest::newRow("socket not rebuilt") << true << 0;
    }

    void settingsChangeWithFailures() {
        QFETCH(bool, rebuildFails);
        QFETCH(int, newStreams);
        std::vector<std::shared_ptr<EngineFakeManagedDevice>> devices;
        for (const char* address : {"192.168.1.20", "192.168.1.21", "192.168.1.22"}) {
            devices.push_back(Register(QString::fromLatin1(address)));
        }
        Started();
        // Set only after the registrations, because AddDevice requests a stream too and would fail
        // for this unit.
        m_rig->communicator.FailStreamsFor(QStringLiteral("192.168.1.21"));
        m_rig->communicator.SetRebuildFails(rebuildFails);
        // The failure is passed on to the caller, but the timer has to run again regardless, or
        // the periodic work would stay stopped after one bad settings change.
        QVERIFY(Testing::FaultOf(m_rig->manager.OnMulticastSettingsChanged()));

        int renewed = 0;
        for (const auto& device : devices) renewed += device->Streams().size() == 2 ? 1 : 0;
        QCOMPARE(renewed, newStreams);
        QCOMPARE(devices[1]->Streams().size(), std::size_t(1));
        QVERIFY(m_rig->timer->IsRunning());
    }

    // The change restores the timer to the state it was in; it does not start a manager that was
    // never started.
    void settingsChangeBeforeStartLeavesTheTimerStopped() {
        Register(QStringLiteral("192.168.1.20"));
        QCoro::waitFor(m_rig->manager.OnMulticastSettingsChanged());
        QVERIFY(!m_rig->timer->IsRunning());
    }

    void transportErrorsAreForwarded() {
        QList<QString> errors;
        m_rig->manager.OnError().Subscribe([&](void* sender, const QString& message) {
            // The manager puts itself in as the sender, so subscribers never see the communicator
            // behind it.
            QCOMPARE(sender, static_cast<void*>(&m_rig->manager));
            errors.append(message);
        });
        m_rig->communicator.RaiseError(QStringLiteral("Can't create a network socket"));
        QCOMPARE(errors, (QList<QString>{QStringLiteral("Can't create a network socket")}));
    }

    // While the transport cannot bind, every third tick tries again; the
    // operator is told once, and told again when it is bound; connections get
    // streams of the new socket.
    void unboundTransportIsRetried() {
        QStringList conditions;
        m_rig->manager.OnCondition().Subscribe([&](void*, const Model::NetworkCondition& c) {
            conditions.append(c.Key + QStringLiteral(": ") + c.Text);
        });
        QStringList errors;
        m_rig->manager.OnError().Subscribe([&](void*, const QString& e) { errors.append(e); });
        const auto device = Register(QStringLiteral("192.168.1.20"));
        m_rig->communicator.SetBindSucceeds(false);
        Started();
        // The failed bind makes itself known during Start, before any tick, both as an error and
        // as a condition with the key "socket".
        QCOMPARE(errors, QStringList{QStringLiteral("Can't create a network socket")});
        QCOMPARE(conditions.size(), 1);
        QVERIFY2(conditions[0].startsWith(QStringLiteral("socket: ")) &&
                     conditions[0].contains(QStringLiteral("6111")),
                 qPrintable(conditions[0]));

        // Expected starts after ticks 1 to 6. The 1 is the call made by Start; ticks 3 and 6 each
        // add a retry.
        const std::vector<int> startsAfterTick{1, 1, 2, 2, 2, 3};
        for (const int starts : startsAfterTick) {
            m_rig->timer->Fire();
            QCOMPARE(m_rig->communicator.Starts(), starts);
        }
        // Two retries have failed by now, and neither repeated the error or the condition.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(conditions.size(), 1);
        // Without a bound socket there are no memberships to refresh, so those ticks skip it.
        QCOMPARE(m_rig->communicator.MembershipRefreshes(), 0);

        const std::size_t streams = device->Streams().size();
        m_rig->communicator.SetBindSucceeds(true);
        // Ticks 7 to 9: the retry falls on the ninth and brings the starts to 4.
        for (int i = 0; i < 3; ++i) m_rig->timer->Fire();
        QCOMPARE(m_rig->communicator.Starts(), 4);
        // A condition ends with the same key and an empty text, which tells subscribers which
        // message to take back.
        QCOMPARE(conditions, (QStringList{conditions[0], QStringLiteral("socket: ")}));
        QCOMPARE(device->Streams().size(), streams + 1);

        // Bound: no more starts, the memberships follow the interfaces at every tick.
        m_rig->timer->Fire();
        m_rig->timer->Fire();
        QCOMPARE(m_rig->communicator.Starts(), 4);
        // Two ticks, two refreshes: the tick that bound the socket did not count as one.
        QCOMPARE(m_rig->communicator.MembershipRefreshes(), 2);
    }

    void settingsChangeRetriesAtOnce() {
        QStringList conditions;
        m_rig->manager.OnCondition().Subscribe([&](void*, const Model::NetworkCondition& c) {
            conditions.append(c.Key + QStringLiteral(": ") + c.Text);
        });
        m_rig->communicator.SetBindSucceeds(false);
        Started();
        m_rig->communicator.SetBindSucceeds(true);
        QCoro::waitFor(m_rig->manager.OnMulticastSettingsChanged());
        // The timer is not fired in this test, so the recovery comes from the settings change
        // alone and does not wait for the third tick.
        QCOMPARE(m_rig->communicator.Rebuilds(), 1);
        QCOMPARE(conditions.size(), 2);
        QCOMPARE(conditions[1], QStringLiteral("socket: "));
    }

    // With a unit open and nothing arriving for ten seconds the operator is
    // told where the application listens; a datagram ends it.
    void silenceIsReported_data() {
        QTest::addColumn<bool>("unitOpen");
        // Seconds between datagrams; 0 means that none are sent.
        QTest::addColumn<int>("datagramEvery");
        QTest::addColumn<bool>("reported");
        QTest::newRow("unit open, nothing arrives") << true << 0 << true;
        QTest::newRow("no unit open") << false << 0 << false;
        // The longest gap is 5 seconds, below the limit of ten, so the silence never lasts long
        // enough.
        QTest::newRow("datagrams every 5 s") << true << 5 << false;
    }
    void silenceIsReported() {
        QFETCH(bool, unitOpen);
        QFETCH(int, datagramEvery);
        QFETCH(bool, reported);
        QStringList conditions;
        m_rig->manager.OnCondition().Subscribe([&](void*, const Model::NetworkCondition& c) {
            conditions.append(c.Key + QStringLiteral(": ") + c.Text);
        });
        // The report lists the interfaces joined with a comma, and "eth1, lo" is looked for below.
        m_rig->communicator.SetJoinedInterfaces({QStringLiteral("eth1"), QStringLiteral("lo")});
        std::shared_ptr<EngineFakeManagedDevice> device;
        // Without an open unit the pointer stays null. RunChecks never touches it, because no
        // check runs and the log stays empty.
        if (unitOpen) device = Register(QStringLiteral("192.168.1.20"));
        Started();
        for (int second = 1; second <= 9; ++second) {
            // The clock has to move before the timer fires, since the length of the silence is
            // judged by the time at the tick.
            m_rig->clock.Advance(1000);
            if (datagramEvery > 0 && second % datagramEvery == 0) {
                m_rig->communicator.Deliver(QByteArray("x"), QStringLiteral("192.168.1.20"), PORT);
            }
            m_rig->timer->Fire();
            RunChecks({{IdOf(QStringLiteral("192.168.1.20")), device}});
        }
        // Nine seconds are still below the limit, so nothing may have been reported yet.
        QCOMPARE(conditions, QStringList());
        for (int second = 10; second <= 12; ++second) {
            m_rig->clock.Advance(1000);
            if (datagramEvery > 0 && second % datagramEvery == 0) {
                m_rig->communicator.Deliver(QByteArray("x"), QStringLiteral("192.168.1.20"), PORT);
            }
            m_rig->timer->Fire();
            RunChecks({{IdOf(QStringLiteral("192.168.1.20")), device}});
        }
        if (!reported) {
            QCOMPARE(conditions, QStringList());
            return;
        }
        // Ticks 10 to 12 are all past the limit, yet the report is made once and not at each tick.
        QCOMPARE(conditions.size(), 1);
        // The operator needs these parts to find the cause: the group address, the port and the
        // interfaces listened on.
        for (const char* part : {"silence: ", "239.254.50.123", "6111", "eth1, lo", "interface"})
            QVERIFY2(conditions[0].contains(QLatin1String(part)), qPrintable(conditions[0]));

        // One datagram is enough to end the silence; the end is announced at the next tick, with
        // an empty text under the same key.
        m_rig->communicator.Deliver(QByteArray("x"), QStringLiteral("192.168.1.20"), PORT);
        m_rig->clock.Advance(1000);
        m_rig->timer->Fire();
        RunChecks({{IdOf(QStringLiteral("192.168.1.20")), device}});
        QCOMPARE(conditions, (QStringList{conditions[0], QStringLiteral("silence: ")}));
        QCoro::waitFor(m_rig->manager.Stop());
        // Stopping adds no further condition once the silence is over.
        QCOMPARE(conditions.size(), 2);
    }
};

// QCoro::waitFor runs an event loop until its task is done, which needs the application object
// this main creates.
QTEST_GUILESS_MAIN(tst_DeviceManager)
#include "tst_DeviceManager.moc"
