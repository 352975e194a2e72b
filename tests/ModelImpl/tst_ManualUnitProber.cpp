#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include "ModelImpl/KelmHeader.h"
#include "ModelImpl/ManualUnitProber.h"
#include "Platform/DataReader.h"
#include "support/EngineFakes.h"

using namespace KelmControl;
using ModelImpl::ManualUnitProber;
using Testing::EngineFromUnit;

namespace {

const QString UNIT = QStringLiteral("10.77.0.9");
const QString PORT = QStringLiteral("41161");
// The monitor's key for a unit is address, colon, port; lookups and removals below rely on this
// exact form.
const QString ID = UNIT + u':' + PORT;
// A unit's Info: firmware 1.2, reporting on 239.254.50.123:6111.
const char* const INFO_PAYLOAD = "0201EFFE327BEF17";

}  // namespace

class tst_ManualUnitProber : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Testing::EngineRig> m_rig;
    // Not owned: points into the timer that init hands to the prober, so it is usable only while
    // m_prober exists.
    Testing::EngineFakeTimer* m_timer = nullptr;
    std::unique_ptr<ManualUnitProber> m_prober;
    QStringList m_updates;

    // One round of the prober's timer, time having moved on.
    void Round(std::uint32_t afterMs) {
        // The clock moves before the timer fires, so the round already sees the new time. Round(0)
        // is a round in which no time has passed.
        m_rig->clock.Advance(afterMs);
        m_timer->Fire();
    }
    std::optional<bool> NotAnswering() const {
        const auto state = m_rig->monitor.GetManualUnitState(ID);
        // Empty means that the monitor has no manual unit with this id, which is different from a
        // unit that is answering (false).
        if (!state) return std::nullopt;
        return state->notAnswering;
    }
    // The GetInfo requests sent to the unit so far.
    int Requests() const {
        const auto stream = m_rig->communicator.LastStreamFor(UNIT);
        // No stream means that nothing has been sent to the unit yet.
        if (!stream) return 0;
        int requests = 0;
        for (const QByteArray& datagram : stream->Sent()) {
            Platform::DataReader reader{QByteArrayView(datagram)};
            reader.SetByteOrder(Platform::ByteOrder::LittleEndian);
            // Begins as Status so that GetInfo can only have come from the datagram. A request is
            // a bare 16-byte header, so other sizes are not counted.
            ModelImpl::KelmHeader header(Model::ECommand::Status, 0);
            if (datagram.size() == 16 && header.Deserialise(reader) &&
                header.Command() == Model::ECommand::GetInfo)
                ++requests;
        }
        return requests;
    }

private slots:
    void init() {
        m_rig = std::make_unique<Testing::EngineRig>(
            [](const Model::DeviceDiscoveryInformation&) { return true; });
        auto timer = std::make_unique<Testing::EngineFakeTimer>();
        // The pointer is taken before the move below, which leaves the local empty.
        m_timer = timer.get();
        m_prober = std::make_unique<ManualUnitProber>(m_rig->monitor, m_rig->communicator,
                                                      std::move(timer));
        m_updates.clear();
        // Only updates are recorded, so adding or removing a unit leaves no entry in m_updates.
        m_rig->monitor.OnDeviceUpdated().Subscribe(
            [this](void*, const Model::DeviceInfoPtr& info) { m_updates << info->Id(); });
    }
    void cleanup() {
        // The prober was built on the rig's monitor and communicator, so it has to go first.
        m_prober.reset();
        m_rig.reset();
    }

    void runsOnItsOwnTimer() {
        QVERIFY(m_timer->IsRunning());
        QCOMPARE(m_timer->Interval(), ManualUnitProber::PROBE_INTERVAL);
    }

    // Only a valid Info from the unit's own address and port is an answer.
    void whatCountsAsAnAnswer_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("answers");
        const QByteArray info = EngineFromUnit("0400", INFO_PAYLOAD);
        QTest::newRow("info") << info << UNIT << PORT << true;
        QTest::newRow("another port") << info << UNIT << QStringLiteral("41162") << false;
        QTest::newRow("another address") << info << QStringLiteral("10.77.0.10") << PORT << false;
        QTest::newRow("a status") << EngineFromUnit("0100", "02FF550100000000") << UNIT << PORT
                                  << false;
        // The length 14 00 is 0x0014 = 20, 16 of header plus 4 of payload. It matches the
        // datagram, so what disqualifies it is the payload being too short for an Info.
        QTest::newRow("short payload") << EngineFromUnit("0400", "0201EFFE", "1400") << UNIT
                                       << PORT << false;
        QTest::newRow("bad magic") << QByteArray(24, '\0') << UNIT << PORT << false;
        QTest::newRow("empty") << QByteArray() << UNIT << PORT << false;
    }
    void whatCountsAsAnAnswer() {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, from);
        QFETCH(QString, port);
        QFETCH(bool, answers);
        m_rig->monitor.AddManualUnit(Platform::HostName(UNIT), PORT, QStringLiteral("Booth C"));
        Round(0);
        QCOMPARE(Requests(), 1);
        QCOMPARE(NotAnswering(), std::optional(false));

        // A later handler of the same datagram still reads it from its start.
        std::size_t unreadAfter = 0;
        // Subscribed after the prober, and given the same event arguments. If the prober moved the
        // shared reader while decoding, fewer bytes than the full datagram would be left here.
        const auto later = m_rig->communicator.OnDatagramReceived().Subscribe(
            [&](void*, const Model::MessageReceivedArgs& e) {
                unreadAfter = e.reader.UnconsumedBufferLength();
            });
        m_rig->communicator.Deliver(datagram, from, port);
        m_rig->communicator.OnDatagramReceived().Unsubscribe(later);
        QCOMPARE(unreadAfter, std::size_t(datagram.size()));

        // Half the answer timeout is a new unit's time to answer.
        for (int i = 0; i < 4; ++i) Round(1000);
        QCOMPARE(NotAnswering(), std::optional(!answers));
        // One entry although the prober runs in each round: an update is raised when the finding
        // changes, not when it is confirmed.
        QCOMPARE(m_updates, answers ? QStringList{} : QStringList{ID});
        // One request in Round(0) and one in each of the four rounds, whether or not the unit has
        // answered.
        QCOMPARE(Requests(), 5);
    }

    // Not answering until it answers, and again once it has been quiet for the timeout.
    void followsTheUnit() {
        m_rig->monitor.AddManualUnit(Platform::HostName(UNIT), PORT, QString());
        Round(0);
        Round(2000);
        QCOMPARE(NotAnswering(), std::optional(false));
        Round(2000);
        QCOMPARE(NotAnswering(), std::optional(true));

        // Arrives at 4000 ms on the clock; the silence in the rounds below is counted from there.
        m_rig->communicator.Deliver(EngineFromUnit("0400", INFO_PAYLOAD), UNIT, PORT);
        Round(2000);
        QCOMPARE(NotAnswering(), std::optional(false));
        // Quiet for 6 s: still answering; for 8 s: no longer.
        Round(2000);
        Round(2000);
        QCOMPARE(NotAnswering(), std::optional(false));
        Round(2000);
        QCOMPARE(NotAnswering(), std::optional(true));
        // One update for each change: to not answering at 4 s, back at 6 s and to not answering
        // again at 12 s.
        QCOMPARE(m_updates, (QStringList{ID, ID, ID}));
    }

    // A unit removed is no longer asked; one that cannot be reached is not answering.
    void removedAndUnreachableUnits() {
        m_rig->monitor.AddManualUnit(Platform::HostName(UNIT), PORT, QString());
        // Set before the first round, so that the prober never gets a stream to this address. The
        // failure must not keep the other unit from being asked.
        m_rig->communicator.FailStreamsFor(QStringLiteral("10.77.0.10"));
        m_rig->monitor.AddManualUnit(Platform::HostName(QStringLiteral("10.77.0.10")), PORT,
                                     QString());
        Round(0);
        QCOMPARE(Requests(), 1);
        Round(4000);
        const auto unreachable = m_rig->monitor.GetManualUnitState(QStringLiteral("10.77.0.10:41161"));
        QVERIFY(unreachable && unreachable->notAnswering);

        m_rig->monitor.RemoveManualUnit(ID);
        Round(2000);
        // Still the two requests from the rounds at 0 and 4000 ms: the round after the removal
        // sent none.
        QCOMPARE(Requests(), 2);
        QCOMPARE(NotAnswering(), std::nullopt);
    }

    // After a multicast-settings change the socket a kept stream was made on
    // is closed and its writes fault: the request goes out on a new stream at
    // once, and the new one is kept.
    void aStreamOfAClosedSocketIsReplaced() {
        m_rig->monitor.AddManualUnit(Platform::HostName(UNIT), PORT, QString());
        Round(0);
        const auto first = m_rig->communicator.LastStreamFor(UNIT);
        QVERIFY(first);
        QCOMPARE(Requests(), 1);

        first->SetFailing(true);
        Round(2000);
        const auto second = m_rig->communicator.LastStreamFor(UNIT);
        QVERIFY(second != first);
        QCOMPARE(Requests(), 1);
        Round(2000);
        QCOMPARE(m_rig->communicator.LastStreamFor(UNIT), second);
        QCOMPARE(Requests(), 2);
        QCOMPARE(m_rig->communicator.Requests().size(), 2u);
    }

    // Answers arrive on the delivery thread while the timer's rounds change
    // the units on the UI thread.
    void answersFromTheDeliveryThread() {
        m_rig->monitor.AddManualUnit(Platform::HostName(UNIT), PORT, QString());
        Round(0);
        std::atomic<bool> stop{false};
        std::atomic<int> delivered{0};
        std::thread delivery([this, &stop, &delivered] {
            const QByteArray info = EngineFromUnit("0400", INFO_PAYLOAD);
            while (!stop.load()) {
                m_rig->communicator.Deliver(info, UNIT, PORT);
                ++delivered;
            }
        });
        for (int i = 0; i < 50; ++i) {
            const QString other = QStringLiteral("10.77.1.%1").arg(i);
            m_rig->monitor.AddManualUnit(Platform::HostName(other), PORT, QString());
            Round(100);
            m_rig->monitor.RemoveManualUnit(other + u':' + PORT);
        }
        // At least one answer after the last round's time.
        const int before = delivered.load();
        // The clock stands still here, so deliveries that start now carry the last round's time.
        // More than one is awaited because the one under way may have started before that round.
        QVERIFY(QTest::qWaitFor([&] { return delivered.load() > before + 10; }, 10000));
        stop = true;
        delivery.join();
        Round(2000);
        // The clock is at 7000 ms, beyond the 4 s that a silent new unit is given, so false is
        // possible only if the answers were taken in.
        QCOMPARE(NotAnswering(), std::optional(false));
    }
};

QTEST_GUILESS_MAIN(tst_ManualUnitProber)
#include "tst_ManualUnitProber.moc"
