// A unit on two networks at once, as with a primary and a secondary network:
// the unit's host and the application's host are each on both, so DNS-SD
// reports the unit once per interface. It is one unit: one record, one id,
// and losing one of the networks does not remove it.

#include <QSet>
#include <QTest>

#include "E2eModelGraph.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"

using namespace KelmControl;
using namespace KelmControl::Tests;
using E2eLab::Prefix;
using E2eLab::RunLab;

namespace {

constexpr int UNIT_HOST = 2;
constexpr int DISCOVERY_TIMEOUT_MS = 15000;
constexpr int STATUS_TIMEOUT_MS = 10000;
// Long enough for the reports of both interfaces and a discovery refresh
// (every five seconds) to have come in.
constexpr int SETTLE_MS = 8000;

QString AddressA() { return E2eLab::HostAddress(UNIT_HOST); }


// Every id the monitor announced.
class AnnouncedIds {
public:
    explicit AnnouncedIds(Model::INetworkMonitor& monitor) : m_monitor(monitor) {
        m_added = monitor.OnDeviceAdded().Subscribe(
            [this](void*, const Model::DeviceInfoPtr& info) { Note(info->Id()); });
        m_updated = monitor.OnDeviceUpdated().Subscribe(
            [this](void*, const Model::DeviceInfoPtr& info) { Note(info->Id()); });
    }
    ~AnnouncedIds() {
        m_monitor.OnDeviceAdded().Unsubscribe(m_added);
        m_monitor.OnDeviceUpdated().Unsubscribe(m_updated);
    }
    AnnouncedIds(const AnnouncedIds&) = delete;
    AnnouncedIds& operator=(const AnnouncedIds&) = delete;

    QSet<QString> Ids() const {
        std::lock_guard lock(m_mutex);
        return m_ids;
    }
    int Reports() const {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    void Note(const QString& id) {
        std::lock_guard lock(m_mutex);
        m_ids.insert(id);
        ++m_reports;
    }

    Model::INetworkMonitor& m_monitor;
    mutable std::mutex m_mutex;
    QSet<QString> m_ids;
    int m_reports = 0;
    Platform::SubscriptionId m_added = 0;
    Platform::SubscriptionId m_updated = 0;
};

}  // namespace

class tst_RedundantNetworks : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<E2eSimProcess> m_sim;

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        qInfo("DNS-SD back end: %s", qPrintable(E2eLab::Backend()));
        // Both hosts get eth1 on a second network, with DNS-SD on both interfaces.
        QVERIFY(RunLab({QStringLiteral("office"), Prefix(), QString::number(E2eLab::APP_HOST)}));
        QVERIFY(RunLab({QStringLiteral("office"), Prefix(), QString::number(UNIT_HOST)}));
        m_sim = std::make_unique<E2eSimProcess>();
        QVERIFY2(m_sim->Start(UNIT_HOST, {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                                          QStringLiteral("--interval"), QStringLiteral("50"),
                                          QStringLiteral("--unit"),
                                          QStringLiteral("A@") + AddressA()}),
                 qPrintable(m_sim->Errors()));
    }

    void cleanupTestCase() { m_sim.reset(); }

    void oneUnitOneRecordOnBothNetworks() {
        E2eModelGraph graph;
        AnnouncedIds announced(*graph.Monitor);
        graph.Start();
        QVERIFY(graph.WaitForUnit(UnitId(AddressA()), DISCOVERY_TIMEOUT_MS));
        QTest::qWait(SETTLE_MS);
        qInfo("%d reports of the unit", announced.Reports());
        QCOMPARE(announced.Ids(), QSet<QString>{UnitId(AddressA())});

        const auto device = graph.Open(QStringLiteral("A"), UnitId(AddressA()));
        QVERIFY(device);
        QTRY_VERIFY_WITH_TIMEOUT(device->Status().IsValid(), STATUS_TIMEOUT_MS);

        // The second network goes away on the unit's side: DNS-SD withdraws
        // the unit there only, and it stays listed from the first.
        QVERIFY(RunLab({QStringLiteral("detach"), Prefix(), QString::number(UNIT_HOST),
                        QStringLiteral("eth1")}));
        QTest::qWait(SETTLE_MS);
        QVERIFY(!graph.Log->WasRemoved(UnitId(AddressA())));
        QVERIFY(graph.Monitor->GetInfoFor(UnitId(AddressA())));
        QCOMPARE(announced.Ids(), QSet<QString>{UnitId(AddressA())});
        device->Detach();
    }
};

int main(int argc, char* argv[]) { return RunE2eTests<tst_RedundantNetworks>(argc, argv); }
#include "tst_RedundantNetworks.moc"
