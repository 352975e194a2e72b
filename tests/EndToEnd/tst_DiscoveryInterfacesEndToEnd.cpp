// Discovery limited to the operator's interfaces, over real mDNS: the app
// host gets a second interface where no unit lives (a veth pair of its own); discovery limited to
// it lists nothing, limited to the units' interface (or not limited) it lists the unit. Both DNS-SD
// back ends.

#include <QProcess>
#include <QTest>
#include <memory>

#include "E2eModelGraph.h"
#include "ModelImpl/EnumDiscovery.h"
#include "ModelImpl/KelmDevice.h"
#include "ModelImpl/NetworkMonitor.h"
#include "Platform/DnssdBackendChoice.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"

using namespace KelmControl;
using namespace KelmControl::Tests;

namespace {

constexpr int SIM_HOST = 2;
constexpr int DISCOVERY_TIMEOUT_MS = 15000;
// Two refresh cycles, and a margin.
constexpr int TWO_CYCLES_MS = 12000;
const QString OFFICE = QStringLiteral("office0");

bool Ip(const QStringList& arguments) {
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit &&
           ip.exitCode() == 0;
}

// Discovery and the monitor as the composition root builds them, on the given interfaces.
struct LimitedDiscovery {
    explicit LimitedDiscovery(const QStringList& interfaces)
        : discovery(interfaces),
          monitor(discovery, [](const Model::DeviceDiscoveryInformation& info) {
              return ModelImpl::KelmDevice::IsKelmDevice(info);
          }) {
        monitor.StartDiscovery();
    }
    ~LimitedDiscovery() { monitor.StopDiscovery(); }
    // Drives the refresh cycles the device manager's timer would.
    void RefreshFor(int milliseconds) {
        for (int waited = 0; waited < milliseconds; waited += 5000) {
            QTest::qWait(5000);
            monitor.Refresh();
        }
    }

    ModelImpl::EnumDiscovery discovery;
    ModelImpl::NetworkMonitor monitor;
};

}  // namespace

class tst_DiscoveryInterfacesEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        qInfo("DNS-SD back end: %s", qPrintable(E2eLab::Backend()));
        Platform::SetDnssdBackend(E2eLab::BackendIsDaemon() ? Platform::DnssdBackend::Daemon
                                                            : Platform::DnssdBackend::Embedded);
        // An "office" network of the app host's own, up, multicast, no units.
        QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("add"), OFFICE, QStringLiteral("type"),
                    QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                    OFFICE + QStringLiteral("p")}));
        QVERIFY(Ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.79.0.1/24"),
                    QStringLiteral("dev"), OFFICE}));
        QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("set"), OFFICE + QStringLiteral("p"),
                    QStringLiteral("up")}));
        QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("set"), OFFICE,
                    QStringLiteral("multicast"), QStringLiteral("on"), QStringLiteral("up")}));
    }

    void onlyTheChosenInterfacesAreSearched() {
        const QString address = E2eLab::HostAddress(SIM_HOST);
        E2eSimProcess sim;
        QVERIFY2(sim.Start(SIM_HOST, {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                                      QStringLiteral("--interval"), QStringLiteral("0"),
                                      QStringLiteral("--unit"),
                                      QStringLiteral("A@%1,instance=Kelm Unit A").arg(address)}),
                 qPrintable(sim.Errors()));

        LimitedDiscovery office({OFFICE});
        LimitedDiscovery units({QStringLiteral("eth0")});
        LimitedDiscovery all({});
        QTRY_VERIFY_WITH_TIMEOUT(units.monitor.GetInfoFor(UnitId(address)), DISCOVERY_TIMEOUT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(all.monitor.GetInfoFor(UnitId(address)), DISCOVERY_TIMEOUT_MS);
        QCOMPARE(units.monitor.GetInfoFor(UnitId(address))->InstanceName(),
                 QStringLiteral("Kelm Unit A"));
        // Through full enumerations on every watcher, the office one finds nothing.
        office.RefreshFor(TWO_CYCLES_MS);
        QCOMPARE(office.monitor.GetInfoFor(UnitId(address)), nullptr);
        QVERIFY(units.monitor.GetInfoFor(UnitId(address)));
    }

    void cleanupTestCase() { Ip({QStringLiteral("link"), QStringLiteral("del"), OFFICE}); }
};

int main(int argc, char* argv[]) {
    return RunE2eTests<tst_DiscoveryInterfacesEndToEnd>(argc, argv);
}

#include "tst_DiscoveryInterfacesEndToEnd.moc"
