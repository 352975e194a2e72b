// The whole object graph of the composition root, headless, against a
// simulated unit in the lab: the device list fills, ticking an entry opens a
// panel view model, and the panel shows the unit's state as it changes.

#include <QTest>
#include <cmath>

#include "App/CompositionRoot.h"
#include "Common/Settings.h"
#include "Platform/DnssdBackendChoice.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"
#include "support/MemorySettingsStore.h"

using namespace KelmControl;
using namespace KelmControl::Tests;

namespace {

constexpr int SIM_HOST = 2;
constexpr int DISCOVERY_TIMEOUT_MS = 10000;
constexpr int PACKET_TIMEOUT_MS = 5000;

QString UnitIdA() { return E2eLab::HostAddress(SIM_HOST) + QStringLiteral(":41161"); }

// Returns null while the unit is not in the list, which lets the caller poll until discovery has
// added it.
ViewModels::DeviceItemPtr FindItem(ViewModels::IMainViewModel& viewModel, const QString& id) {
    for (const auto& item : viewModel.ItemList()) {
        if (item->Id() == id) return item;
    }
    return nullptr;
}

}  // namespace

class tst_MainViewModelEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        qInfo("DNS-SD back end: %s", qPrintable(E2eLab::Backend()));
        // The settings store and the back end are chosen before the first call to MainViewModel(),
        // so the object graph is built with them. Settings kept in memory leave those of the user
        // running the test alone.
        Common::Settings::UseStore(std::make_shared<Testing::MemorySettingsStore>());
        // The application must use the same back end as the simulator, which receives the lab's
        // choice as an argument.
        Platform::SetDnssdBackend(E2eLab::BackendIsDaemon() ? Platform::DnssdBackend::Daemon
                                                            : Platform::DnssdBackend::Embedded);
    }

    void compositionRootRunsHeadless() {
        E2eSimProcess sim;
        QVERIFY2(sim.Start(SIM_HOST, {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                                      QStringLiteral("--unit"),
                                      QStringLiteral("A@%1,instance=Kelm Unit A,firmware=1.7")
                                          .arg(E2eLab::HostAddress(SIM_HOST))}),
                 qPrintable(sim.Errors()));
        QVERIFY(sim.Control(QStringLiteral("set A input phantom")));
        QVERIFY(sim.Control(QStringLiteral("set A program-mode latching")));

        ViewModels::IMainViewModel* viewModel = CompositionRoot::MainViewModel();
        QVERIFY(viewModel);
        QCOMPARE(CompositionRoot::MainViewModel(), viewModel);
        viewModel->Activate();

        ViewModels::DeviceItemPtr item;
        QVERIFY2(
            QTest::qWaitFor([&] { return (item = FindItem(*viewModel, UnitIdA())) != nullptr; },
                            DISCOVERY_TIMEOUT_MS),
            "the unit never reached the device list");
        QCOMPARE(item->Name(), QStringLiteral("Kelm Unit A"));
        QCOMPARE(viewModel->PanelList().Count(), 0);

        item->SetSelected(true);
        viewModel->OnDeviceSelection(item);
        QTRY_COMPARE_WITH_TIMEOUT(viewModel->PanelList().Count(), 1, PACKET_TIMEOUT_MS);
        const ViewModels::PanelViewModelPtr panel = viewModel->PanelList()[0];
        QCOMPARE(panel->Id(), UnitIdA());
        QCOMPARE(panel->Name(), QStringLiteral("Kelm Unit A"));
        QTRY_VERIFY_WITH_TIMEOUT(panel->IsDeviceStatusValid(), PACKET_TIMEOUT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(panel->IsDeviceAlive(), PACKET_TIMEOUT_MS);
        QCOMPARE(panel->InputType(), ViewModels::EInputType::Phantom);
        QCOMPARE(panel->ProgramButtonMode(), ViewModels::EButtonMode::Latching);
        QTRY_COMPARE_WITH_TIMEOUT(panel->FirmwareVersion(), QStringLiteral("v1.7"),
                                  PACKET_TIMEOUT_MS);
        QCOMPARE(panel->UnicastIpAddress(), E2eLab::HostAddress(SIM_HOST));

        // A change made on the unit reaches the panel.
        QVERIFY(sim.Control(QStringLiteral("set A gain 255")));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(panel->InputGainPercent() - 255 * 100 / 255.3) < 0.01,
                                 PACKET_TIMEOUT_MS);
        // And one made on the panel reaches the unit.
        const qsizetype seen = sim.Packets().size();
        QCoro::waitFor(panel->SetTalkbackState(true));
        QVERIFY(sim.WaitForPacket(
            [](const QJsonObject& p) {
                return p.value(QLatin1String("command")).toString() ==
                           QLatin1String("SetControl") &&
                       p.value(QLatin1String("talkbackState")).toBool();
            },
            PACKET_TIMEOUT_MS, seen));
        QTRY_VERIFY_WITH_TIMEOUT(panel->TalkbackState(), PACKET_TIMEOUT_MS);

        item->SetSelected(false);
        viewModel->OnDeviceSelection(item);
        QTRY_COMPARE_WITH_TIMEOUT(viewModel->PanelList().Count(), 0, PACKET_TIMEOUT_MS);
        viewModel->Deactivate();
    }
};

// The application object is created before the test and destroyed after it, since timers and
// sockets need it. QCoreApplication is enough because no window is opened.
int main(int argc, char* argv[]) {
    return E2eLab::Main(argc, argv, [](int count, char* arguments[]) {
        QCoreApplication app(count, arguments);
        tst_MainViewModelEndToEnd test;
        return QTest::qExec(&test, count, arguments);
    });
}

#include "tst_MainViewModelEndToEnd.moc"
