// Discovery over real mDNS between lab hosts: simulated units are found by
// the DNS-SD watcher and kept or aged out by the network monitor.

#include <QTest>

#include "Common/Defs.h"
#include "E2eModelGraph.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"

using namespace KelmControl;
using namespace KelmControl::Tests;

namespace {

constexpr int SIM_HOST_A = 2;
constexpr int SIM_HOST_B = 3;
// Found within a few seconds of being published.
constexpr int DISCOVERY_TIMEOUT_MS = 10000;
// Four refresh cycles of five seconds, and a margin.
constexpr int AGING_TIMEOUT_MS = 30000;

QString AddressA() { return E2eLab::HostAddress(SIM_HOST_A); }
QString AddressB() { return E2eLab::HostAddress(SIM_HOST_B); }
QString AddressForeign() { return E2eLab::ExtraAddress(3); }
QString AddressLegacy() { return E2eLab::ExtraAddress(4); }
QString AddressLate() { return E2eLab::ExtraAddress(5); }

QStringList SimArguments(const QStringList& units) {
    QStringList arguments{QStringLiteral("--dnssd-backend"), E2eLab::Backend()};
    for (const QString& unit : units) arguments << QStringLiteral("--unit") << unit;
    return arguments;
}

}  // namespace

class tst_DiscoveryEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        qInfo("DNS-SD back end: %s", qPrintable(E2eLab::Backend()));
        QVERIFY(E2eLab::AddAddress(SIM_HOST_B, AddressForeign()));
        QVERIFY(E2eLab::AddAddress(SIM_HOST_B, AddressLegacy()));
        QVERIFY(E2eLab::AddAddress(SIM_HOST_A, AddressLate()));
    }

    // Compatible units are listed with their names and ids; a unit of another
    // vendor, published by the same process before them, never is.
    void unitsAreDiscovered() {
        E2eSimProcess simA;
        QVERIFY2(
            simA.Start(SIM_HOST_A,
                       SimArguments({QStringLiteral("A@%1,instance=Kelm Unit A").arg(AddressA())})),
            qPrintable(simA.Errors()));
        E2eSimProcess simB;
        QVERIFY2(simB.Start(
                     SIM_HOST_B,
                     SimArguments({QStringLiteral("X@%1,instance=Foreign,vid=4F54484552000000")
                                       .arg(AddressForeign()),
                                   QStringLiteral("B@%1,instance=Kelm Unit B,model=%2")
                                       .arg(AddressB(), Common::Defs::KelmModelId2),
                                   QStringLiteral("L@%1,instance=Legacy,mf=quillmer,underscores=2")
                                       .arg(AddressLegacy())})),
                 qPrintable(simB.Errors()));
        E2eModelGraph graph;
        graph.Start();

        const auto a = graph.WaitForUnit(UnitId(AddressA()), DISCOVERY_TIMEOUT_MS);
        QVERIFY2(a, "unit A not discovered");
        const auto b = graph.WaitForUnit(UnitId(AddressB()), DISCOVERY_TIMEOUT_MS);
        QVERIFY2(b, "unit B not discovered");
        const auto legacy = graph.WaitForUnit(UnitId(AddressLegacy()), DISCOVERY_TIMEOUT_MS);
        QVERIFY2(legacy, "the unit with \"mf\" and an underscored model not discovered");

        QCOMPARE(a->InstanceName(), QStringLiteral("Kelm Unit A"));
        QCOMPARE(a->HostName(), QStringLiteral("kelm-sim-a"));
        QCOMPARE(a->Address().DisplayName(), AddressA());
        QCOMPARE(a->Port(), QStringLiteral("41161"));
        QCOMPARE(a->VendorId(), std::optional<QString>(Common::Defs::QmVendorId));
        QCOMPARE(a->Model(), std::optional<QString>(Common::Defs::KelmModelId1));
        QCOMPARE(b->InstanceName(), QStringLiteral("Kelm Unit B"));
        QCOMPARE(b->Model(), std::optional<QString>(Common::Defs::KelmModelId2));
        QCOMPARE(legacy->InstanceName(), QStringLiteral("Legacy"));
        QCOMPARE(legacy->VendorId(), std::optional<QString>(QStringLiteral("QUILLMER")));
        QCOMPARE(legacy->Model(), std::optional<QString>(Common::Defs::KelmModelId1));

        QVERIFY(!graph.Monitor->GetInfoFor(UnitId(AddressForeign())));
        QVERIFY(!graph.Log->WasReported(UnitId(AddressForeign())));
    }

    // Units leave only by aging: a withdrawn unit that is not open goes after
    // the aging cycles, while an open unit that still answers stays, and goes
    // once it is closed.
    void withdrawnUnitsAgeOutUnlessOpen() {
        E2eSimProcess sim;
        QVERIFY2(
            sim.Start(SIM_HOST_A, SimArguments({QStringLiteral("A@%1").arg(AddressA()),
                                                QStringLiteral("Late@%1").arg(AddressLate())})),
            qPrintable(sim.Errors()));
        E2eModelGraph graph;
        graph.Start();
        const QString idA = UnitId(AddressA());
        const QString idOpen = UnitId(AddressLate());
        QVERIFY(graph.WaitForUnit(idA, DISCOVERY_TIMEOUT_MS));
        QVERIFY(graph.WaitForUnit(idOpen, DISCOVERY_TIMEOUT_MS));
        auto device = graph.Open(QStringLiteral("Late"), idOpen);
        QVERIFY(device);

        // The open unit is withdrawn first, so it ages at least as far as A.
        QVERIFY(sim.Control(QStringLiteral("withdraw Late")));
        QVERIFY(sim.Control(QStringLiteral("withdraw A")));
        QVERIFY2(QTest::qWaitFor([&] { return graph.Log->WasRemoved(idA); }, AGING_TIMEOUT_MS),
                 "the withdrawn unit was never aged out");
        QVERIFY(!graph.Monitor->GetInfoFor(idA));
        QVERIFY(device->Alive());
        QVERIFY(graph.Monitor->GetInfoFor(idOpen));
        QVERIFY(!graph.Log->WasRemoved(idOpen));

        device->Detach();
        QVERIFY2(QTest::qWaitFor([&] { return graph.Log->WasRemoved(idOpen); }, AGING_TIMEOUT_MS),
                 "the closed unit was never aged out");
    }

    // The watcher outlives a restart of the system daemon: a unit published
    // after the restart is still found.
    void discoverySurvivesDaemonRestart() {
        if (!E2eLab::BackendIsDaemon()) QSKIP("the embedded back end uses no daemon");
        E2eSimProcess simA;
        QVERIFY2(simA.Start(SIM_HOST_A, SimArguments({QStringLiteral("A@%1").arg(AddressA())})),
                 qPrintable(simA.Errors()));
        E2eModelGraph graph;
        graph.Start();
        QVERIFY(graph.WaitForUnit(UnitId(AddressA()), DISCOVERY_TIMEOUT_MS));

        QVERIFY(E2eLab::StopDaemon(E2eLab::APP_HOST));
        QVERIFY(E2eLab::StartDaemon(E2eLab::APP_HOST));
        const auto beforeRestartReport = graph.Monitor->GetInfoFor(UnitId(AddressA()));
        E2eSimProcess simLate;
        QVERIFY2(
            simLate.Start(SIM_HOST_B, SimArguments({QStringLiteral("Late@%1").arg(AddressB())})),
            qPrintable(simLate.Errors()));
        QVERIFY2(graph.WaitForUnit(UnitId(AddressB()), AGING_TIMEOUT_MS),
                 "no unit found after the daemon came back");
        // Every report makes a new record: the unit known before is reported again.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return graph.Monitor->GetInfoFor(UnitId(AddressA())) !=
                                beforeRestartReport;
                     },
                     AGING_TIMEOUT_MS),
                 "the unit known before the restart was not reported again");
    }
};

int main(int argc, char* argv[]) { return RunE2eTests<tst_DiscoveryEndToEnd>(argc, argv); }

#include "tst_DiscoveryEndToEnd.moc"
