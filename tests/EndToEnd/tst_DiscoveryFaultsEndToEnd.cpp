// Discovery against a hostile or broken network, from other lab hosts:
// instance names made to collide or to read as markup, records whose
// address is no unit's, and the DNS-SD daemon going away and coming back.

#include <QTest>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "App/CompositionRoot.h"
#include "Common/Settings.h"
#include "E2eModelGraph.h"
#include "Platform/DnssdBackendChoice.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"
#include "support/MemorySettingsStore.h"

using namespace KelmControl;
using namespace KelmControl::Tests;

namespace {

constexpr int SIM_HOST_A = 2;
constexpr int SIM_HOST_B = 3;
constexpr int DISCOVERY_TIMEOUT_MS = 15000;
constexpr int DAEMON_TIMEOUT_MS = 30000;
// Two refresh cycles of the device manager's timer, and a margin.
constexpr int TWO_CYCLES_MS = 12000;

const QString WAITING_FOR_DAEMON =
    QStringLiteral("Unit discovery is waiting for the DNS-SD service (avahi-daemon) to start");

QStringList SimArguments(const QStringList& units) {
    QStringList arguments{QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                          QStringLiteral("--interval"), QStringLiteral("0"),
                          QStringLiteral("--no-control")};
    for (const QString& unit : units) arguments << QStringLiteral("--unit") << unit;
    return arguments;
}

QString Unit(const QString& key, const QString& address, const QString& instance) {
    return key + u'@' + address + QStringLiteral(",instance=") + instance;
}

ViewModels::DeviceItemPtr FindItem(ViewModels::IMainViewModel& viewModel, const QString& id) {
    for (const auto& item : viewModel.ItemList()) {
        if (item->Id() == id) return item;
    }
    return nullptr;
}

// Instance name to address, as a DNS-SD watcher of the test's own sees them.
class SeenByDnssd {
public:
    SeenByDnssd()
        : m_watcher(Platform::CreateDeviceWatcher(
              QStringLiteral("System.Devices.Dnssd.Domain:=\"local\" AND "
                             "System.Devices.Dnssd.ServiceName:=\"_netaudio-cmc._udp\""),
              {}, Platform::DeviceInformationKind::AssociationEndpointService)) {
        m_watcher->Added().Subscribe([this](void*, const Platform::DeviceInformation& info) {
            const QStringList addresses =
                info.Properties.value(QStringLiteral("System.Devices.IpAddress")).toStringList();
            std::lock_guard lock(m_mutex);
            m_seen.insert(info.Properties.value(QStringLiteral("System.Devices.Dnssd.InstanceName"))
                              .toString(),
                          addresses.value(0));
        });
        m_watcher->Start();
    }
    QString AddressOf(const QString& instance) const {
        std::lock_guard lock(m_mutex);
        return m_seen.value(instance);
    }

private:
    mutable std::mutex m_mutex;
    QMap<QString, QString> m_seen;
    std::unique_ptr<Platform::IDeviceWatcher> m_watcher;
};

}  // namespace

class tst_DiscoveryFaultsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        qInfo("DNS-SD back end: %s", qPrintable(E2eLab::Backend()));
        Common::Settings::UseStore(std::make_shared<Testing::MemorySettingsStore>());
        Platform::SetDnssdBackend(E2eLab::BackendIsDaemon() ? Platform::DnssdBackend::Daemon
                                                            : Platform::DnssdBackend::Embedded);
        for (int n = 20; n <= 24; ++n) {
            QVERIFY(E2eLab::AddAddress(SIM_HOST_B, E2eLab::ExtraAddress(n)));
        }
    }

    // Names that once collided in the browse ("0" and "%5", "Studio2" and
    // "Studio%4") or that read as markup are each listed as themselves, next
    // to a unit with a plain name, and stay listed through refresh cycles.
    void hostileNamesKeepTheirOwnEntries() {
        const QString real = E2eLab::HostAddress(SIM_HOST_A);
        E2eSimProcess plain;
        QVERIFY2(plain.Start(SIM_HOST_A, SimArguments({Unit(QStringLiteral("A"), real,
                                                            QStringLiteral("Kelm Unit A"))})),
                 qPrintable(plain.Errors()));
        const QList<QPair<QString, QString>> hostile{
            {E2eLab::ExtraAddress(20), QStringLiteral("0")},
            {E2eLab::ExtraAddress(21), QStringLiteral("%5")},
            {E2eLab::ExtraAddress(22), QStringLiteral("Studio2")},
            {E2eLab::ExtraAddress(23), QStringLiteral("Studio%4")},
            {E2eLab::ExtraAddress(24), QStringLiteral("<img src='/dev/zero'>")},
        };
        QStringList units;
        for (qsizetype i = 0; i < hostile.size(); ++i) {
            units << Unit(QStringLiteral("H%1").arg(i), hostile[i].first, hostile[i].second);
        }
        // One browse that is never restarted: every instance must be resolved
        // in it (refresh cycles could hide a collision by changing the order).
        SeenByDnssd seen;
        E2eSimProcess hostiles;
        QVERIFY2(hostiles.Start(SIM_HOST_B, SimArguments(units)), qPrintable(hostiles.Errors()));
        for (const auto& [address, name] : hostile) {
            QVERIFY2(QTest::qWaitFor([&] { return seen.AddressOf(name) == address; },
                                     DISCOVERY_TIMEOUT_MS),
                     qPrintable(name + QStringLiteral(" was never resolved")));
        }

        ViewModels::IMainViewModel* viewModel = CompositionRoot::MainViewModel();
        QVERIFY(viewModel);
        viewModel->Activate();
        auto allListed = [&] {
            const auto item = FindItem(*viewModel, UnitId(real));
            if (!item || item->Name() != QStringLiteral("Kelm Unit A")) return false;
            for (const auto& [address, name] : hostile) {
                const auto entry = FindItem(*viewModel, UnitId(address));
                if (!entry || entry->Name() != name) return false;
            }
            return true;
        };
        QVERIFY2(QTest::qWaitFor(allListed, DISCOVERY_TIMEOUT_MS),
                 "a unit never reached the device list under its own name");
        QCOMPARE(viewModel->ItemList().Count(), hostile.size() + 1);
        QTest::qWait(TWO_CYCLES_MS);
        QVERIFY2(allListed(), "a unit left the list");
        QCOMPARE(viewModel->ItemList().Count(), hostile.size() + 1);
        viewModel->Deactivate();
    }

    // A record whose address is a group, the broadcast or no address at all
    // is resolved by DNS-SD but never becomes a unit; the plain one does.
    void recordsWithoutAUnitAddressAreNotListed() {
        const QString real = E2eLab::HostAddress(SIM_HOST_A);
        const QList<QPair<QString, QString>> bad{
            {QStringLiteral("239.254.50.124"), QStringLiteral("Group")},
            {QStringLiteral("255.255.255.255"), QStringLiteral("Everyone")},
            {QStringLiteral("0.0.0.0"), QStringLiteral("Nobody")},
        };
        E2eModelGraph graph;
        SeenByDnssd seen;
        graph.Start();
        E2eSimProcess plain;
        QVERIFY2(
            plain.Start(SIM_HOST_A,
                        SimArguments({Unit(QStringLiteral("R"), real, QStringLiteral("Real"))})),
            qPrintable(plain.Errors()));
        // One process each: a unit binds its address's control port, and the
        // unspecified address takes that port on every address of its host.
        std::vector<std::unique_ptr<E2eSimProcess>> sims;
        for (qsizetype i = 0; i < bad.size(); ++i) {
            sims.push_back(std::make_unique<E2eSimProcess>());
            const int host = bad[i].first == QStringLiteral("0.0.0.0") ? SIM_HOST_B : SIM_HOST_A;
            QVERIFY2(sims.back()->Start(host, SimArguments({Unit(QStringLiteral("B%1").arg(i),
                                                                 bad[i].first, bad[i].second)})),
                     qPrintable(sims.back()->Errors()));
        }
        for (const auto& [address, name] : bad) {
            QVERIFY2(QTest::qWaitFor([&] { return seen.AddressOf(name) == address; },
                                     DISCOVERY_TIMEOUT_MS),
                     qPrintable(name + QStringLiteral(" was never resolved to ") + address));
        }
        QVERIFY(graph.WaitForUnit(UnitId(real), DISCOVERY_TIMEOUT_MS));
        // Reported again by the next enumerations, and still not listed.
        QTest::qWait(TWO_CYCLES_MS);
        for (const auto& [address, name] : bad) {
            QVERIFY2(!graph.Log->WasReported(UnitId(address)), qPrintable(name));
            QCOMPARE(graph.Monitor->GetInfoFor(UnitId(address)), nullptr);
        }
        QVERIFY(graph.Monitor->GetInfoFor(UnitId(real)));
    }

    // The daemon stops: the operator is told that discovery waits for it;
    // it starts again: the units are found again and the message goes.
    void theDaemonStoppedAndStartedIsToldAndCleared() {
        if (!E2eLab::BackendIsDaemon()) QSKIP("the embedded stack needs no daemon");
        const QString address = E2eLab::HostAddress(SIM_HOST_A);
        E2eSimProcess sim;
        QVERIFY2(sim.Start(SIM_HOST_A, SimArguments({Unit(QStringLiteral("A"), address,
                                                          QStringLiteral("Kelm Unit A"))})),
                 qPrintable(sim.Errors()));
        E2eModelGraph graph;
        std::atomic<int> reports{0};
        graph.Monitor->OnDeviceUpdated().Subscribe(
            [&reports](void*, const Model::DeviceInfoPtr&) { ++reports; });
        graph.Monitor->OnDeviceAdded().Subscribe(
            [&reports](void*, const Model::DeviceInfoPtr&) { ++reports; });
        graph.Start();
        QVERIFY(graph.WaitForUnit(UnitId(address), DISCOVERY_TIMEOUT_MS));
        QTRY_COMPARE_WITH_TIMEOUT(Platform::CurrentDnssdProblem(), QString(), DAEMON_TIMEOUT_MS);

        QVERIFY(E2eLab::StopDaemon(E2eLab::APP_HOST));
        QTRY_COMPARE_WITH_TIMEOUT(Platform::CurrentDnssdProblem(), WAITING_FOR_DAEMON,
                                  DAEMON_TIMEOUT_MS);
        const int before = reports;
        QVERIFY(E2eLab::StartDaemon(E2eLab::APP_HOST));
        QTRY_VERIFY_WITH_TIMEOUT(reports > before, DAEMON_TIMEOUT_MS);
        QVERIFY(graph.Monitor->GetInfoFor(UnitId(address)));
        QTRY_COMPARE_WITH_TIMEOUT(Platform::CurrentDnssdProblem(), QString(), DAEMON_TIMEOUT_MS);
    }

    void cleanupTestCase() { CompositionRoot::Shutdown(); }
};

int main(int argc, char* argv[]) { return RunE2eTests<tst_DiscoveryFaultsEndToEnd>(argc, argv); }

#include "tst_DiscoveryFaultsEndToEnd.moc"
