#include <QCoroTask>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "ModelImpl/DeviceManager.h"
#include "ModelImpl/KelmDevice.h"
#include "ModelImpl/NetworkMonitor.h"
#include "support/EngineFakes.h"
#include "support/ManualClock.h"

// The delivery thread and the UI thread inside one connection, the manager
// and the monitor. Meant to run under ThreadSanitizer as well.
using namespace KelmControl;
using ModelImpl::KelmDevice;
using Testing::EngineFromUnit;
using Testing::EngineMakeRecord;

namespace {

const QString UNIT = QStringLiteral("192.168.1.20");
const QString PORT = QStringLiteral("41161");
const QString UNIT_ID = QStringLiteral("192.168.1.20:41161");
constexpr int ROUNDS = 300;

// Runs `work` on its own thread until stopped, as the transport's delivery thread would.
class DeliveryThread {
public:
    template <typename Work>
    explicit DeliveryThread(Work work)
        : m_thread([this, work] {
              for (int i = 0; !m_stop.load(); ++i) {
                  work(i);
                  m_count.fetch_add(1);
              }
          }) {}
    ~DeliveryThread() { Stop(); }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    // Waits until the thread has done `n` more rounds of work.
    void AwaitRounds(int n) const {
        const int target = m_count.load() + n;
        while (m_count.load() < target && !m_stop.load()) std::this_thread::yield();
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_count{0};
    std::thread m_thread;
};

}  // namespace

class tst_EngineThreads : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Testing::EngineRig> m_rig;

    std::shared_ptr<KelmDevice> Open(const QString& address = UNIT) {
        m_rig->discovery.Report(EngineMakeRecord(address));
        return QCoro::waitFor(KelmDevice::CreateNew(QStringLiteral("Studio A"),
                                                    address + u':' + PORT, &m_rig->manager));
    }

private slots:
    void init() { m_rig = std::make_unique<Testing::EngineRig>(&KelmDevice::IsKelmDevice); }

    void cleanup() { m_rig.reset(); }

    // Statuses that keep changing the unit's settings arrive while the UI
    // edits the gain: every control packet carries the edit made just before.
    void localEditsSurviveConcurrentStatuses() {
        const auto device = Open();
        QVERIFY(device);
        const auto stream = m_rig->communicator.LastStreamFor(UNIT);
        std::atomic<int> statusEvents{0};
        device->OnStatusChanged().Subscribe([&](void*, const Model::StatusChange& parts) {
            if (parts.testFlag(Model::EStatusPart::Settings)) statusEvents.fetch_add(1);
            (void)device->Status().InputGain();  // a listener reads on the delivery thread
        });

        DeliveryThread delivery([&](int i) {
            m_rig->communicator.Deliver(
                EngineFromUnit("0100", i % 2 ? "02FF550100000000" : "01FE440100000000"), UNIT,
                PORT);
        });
        delivery.AwaitRounds(1);
        for (int round = 1; round <= ROUNDS; ++round) {
            const auto gain = static_cast<std::uint8_t>(round % 0xF0);
            auto task = device->SetInputGain(gain);
            const QByteArray packet = stream->Sent().last();
            QCOMPARE(static_cast<std::uint8_t>(packet.at(17)), gain);
            m_rig->clock.Advance(25);
            m_rig->clock.Advance(25);
            QVERIFY(task.isReady());
            const auto gainSeen = device->Status().InputGain();
            QVERIFY(gainSeen == 0xFF || gainSeen == 0xFE);
        }
        delivery.Stop();
        QVERIFY(statusEvents.load() > 0);
        QVERIFY(device->Status().IsValid());
        device->Detach();
    }

    // Checks on the UI thread while statuses arrive stamped with ticks taken
    // after the check's own: the unit never reads as dead.
    void checksWhileStatusesArrive() {
        const auto device = Open();
        QVERIFY(device);
        DeliveryThread delivery([&](int i) {
            m_rig->communicator.Deliver(
                EngineFromUnit("0100", i % 2 ? "02FF550100000000" : "01FE440100000000"), UNIT,
                PORT);
        });
        delivery.AwaitRounds(1);
        int dead = 0;
        for (int round = 0; round < ROUNDS; ++round) {
            const std::uint32_t tickNow = m_rig->clock.Ticks();
            m_rig->clock.Advance(10);  // statuses from here on are newer than tickNow
            delivery.AwaitRounds(1);
            if (!QCoro::waitFor(device->CheckAlive(tickNow))) ++dead;
            if (!device->Alive()) ++dead;
        }
        delivery.Stop();
        QCOMPARE(dead, 0);
        device->Detach();
    }

    // Info packets alternate on the delivery thread; the UI reads the texts
    // they set and only ever sees whole values.
    void infoTextsReadWhileInfoArrives() {
        const auto device = Open();
        QVERIFY(device);
        DeliveryThread delivery([&](int i) {
            m_rig->communicator.Deliver(
                EngineFromUnit("0400", i % 2 ? "0201181CEF010203" : "0A0217DFEFFE327B"), UNIT,
                PORT);
        });
        const QSet<QString> firmware{QStringLiteral("Unknown"), QStringLiteral("v1.2"),
                                     QStringLiteral("v2.10")};
        const QSet<QString> addresses{QStringLiteral("239.254.50.123"),
                                      QStringLiteral("239.1.2.3")};
        const QSet<QString> ports{QStringLiteral("6111"), QStringLiteral("6172")};
        for (int round = 0; round < ROUNDS * 10; ++round) {
            QVERIFY(firmware.contains(device->FirmwareVersion()));
            QVERIFY(addresses.contains(device->MulticastIp().DisplayName()));
            QVERIFY(ports.contains(device->MulticastPort()));
        }
        delivery.Stop();
        device->Detach();
    }

    // Routing on the delivery thread while the UI opens and closes connections.
    void routingWhileConnectionsComeAndGo() {
        const QString other = QStringLiteral("192.168.1.21");
        m_rig->discovery.Report(EngineMakeRecord(other));
        std::atomic<int> routed{0};
        DeliveryThread delivery([&](int i) {
            m_rig->communicator.Deliver(
                EngineFromUnit("0100", i % 2 ? "02FF550100000000" : "01FE440100000000"),
                i % 3 ? UNIT : other, PORT);
        });
        for (int round = 0; round < ROUNDS; ++round) {
            const auto device = Open(round % 2 ? UNIT : other);
            QVERIFY(device);
            const auto id = device->OnStatusChanged().Subscribe(
                [&](void*, const Model::StatusChange&) { routed.fetch_add(1); });
            delivery.AwaitRounds(2);
            QCoro::waitFor(device->CheckAlive(m_rig->clock.Ticks()));
            device->Detach();
            device->OnStatusChanged().Unsubscribe(id);
        }
        delivery.Stop();
        QVERIFY(routed.load() > 0);
        QVERIFY(!m_rig->manager.IsDeviceAlive(UNIT_ID));
    }

    // Reports and prunes on the watcher's thread, asking the manager about
    // liveness, while the UI looks records up and opens and closes a unit.
    void monitorUnderConcurrentReportsAndPrunes() {
        const QString fleeting = QStringLiteral("192.168.1.30");
        DeliveryThread watcher([&](int i) {
            if (i % 5 == 0) {
                m_rig->discovery.Prune();
            } else {
                m_rig->discovery.Report(EngineMakeRecord(i % 2 ? UNIT : fleeting));
            }
        });
        std::atomic<int> mismatches{0};
        m_rig->monitor.OnDeviceRemoved().Subscribe([&](void*, const QString& id) {
            const auto record = m_rig->monitor.GetInfoFor(id);  // from inside the event
            if (record && record->Id() != id) mismatches.fetch_add(1);
        });
        for (int round = 0; round < ROUNDS; ++round) {
            watcher.AwaitRounds(1);
            const auto record = m_rig->monitor.GetInfoFor(UNIT_ID);
            if (record) QCOMPARE(record->Id(), UNIT_ID);
            if (const auto device = QCoro::waitFor(
                    KelmDevice::CreateNew(QStringLiteral("Studio A"), UNIT_ID, &m_rig->manager))) {
                QVERIFY(m_rig->manager.IsDeviceAlive(UNIT_ID));
                device->Detach();
            }
        }
        watcher.Stop();
        QCOMPARE(mismatches.load(), 0);
        QVERIFY(m_rig->monitor.GetInfoFor(UNIT_ID));
    }
};

QTEST_GUILESS_MAIN(tst_EngineThreads)
#include "tst_EngineThreads.moc"
