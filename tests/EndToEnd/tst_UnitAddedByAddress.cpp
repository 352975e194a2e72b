// A unit whose DNS-SD announcement never arrives, added by its address with
// the whole object graph of the composition root: it is listed, comes alive
// and is controlled, and it is listed again when the graph is built anew
// from the same settings, as after a restart. An address where no unit
// answers is listed as not answering. With its entry closed it is still
// asked for its info after the multicast settings changed and changed back.

#include <QTest>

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
constexpr int LIST_TIMEOUT_MS = 10000;
constexpr int PACKET_TIMEOUT_MS = 8000;
// Longer than a unit added by address is given to answer, and than a refresh cycle.
constexpr int SETTLE_MS = 6000;

QString UnitAddress() { return E2eLab::HostAddress(SIM_HOST); }
QString UnitId() { return UnitAddress() + QStringLiteral(":41161"); }
// In the lab's range, on no host.
QString SilentAddress() { return QStringLiteral("10.77.0.99"); }

ViewModels::DeviceItemPtr FindItem(ViewModels::IMainViewModel& viewModel, const QString& id) {
    for (const auto& item : viewModel.ItemList()) {
        if (item->Id() == id) return item;
    }
    return nullptr;
}

}  // namespace

class tst_UnitAddedByAddress : public QObject {
    Q_OBJECT

private:
    E2eSimProcess m_sim;

    // Ticks the entry, waits for its panel to be alive, sends a change and
    // sees it reach the unit and come back in its statuses.
    void OpenAndControl(ViewModels::IMainViewModel& viewModel,
                        const ViewModels::DeviceItemPtr& item, bool talkback) {
        item->SetSelected(true);
        viewModel.OnDeviceSelection(item);
        QTRY_COMPARE_WITH_TIMEOUT(viewModel.PanelList().Count(), 1, PACKET_TIMEOUT_MS);
        const ViewModels::PanelViewModelPtr panel = viewModel.PanelList()[0];
        QCOMPARE(panel->Id(), UnitId());
        QTRY_VERIFY_WITH_TIMEOUT(panel->IsDeviceAlive(), PACKET_TIMEOUT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(panel->FirmwareVersion(), QStringLiteral("v2.5"),
                                  PACKET_TIMEOUT_MS);
        QVERIFY(!item->NotAnswering());
        // As the panel: nothing is sent before the unit has told its state.
        QTRY_VERIFY_WITH_TIMEOUT(panel->IsDeviceStatusValid(), PACKET_TIMEOUT_MS);

        const qsizetype seen = m_sim.Packets().size();
        QCoro::waitFor(panel->SetTalkbackState(talkback));
        QVERIFY(m_sim.WaitForPacket(
            [talkback](const QJsonObject& p) {
                return p.value(QLatin1String("command")).toString() ==
                           QLatin1String("SetControl") &&
                       p.value(QLatin1String("talkbackState")).toBool() == talkback;
            },
            PACKET_TIMEOUT_MS, seen));
        QTRY_COMPARE_WITH_TIMEOUT(panel->TalkbackState(), talkback, PACKET_TIMEOUT_MS);

        item->SetSelected(false);
        viewModel.OnDeviceSelection(item);
        QTRY_COMPARE_WITH_TIMEOUT(viewModel.PanelList().Count(), 0, PACKET_TIMEOUT_MS);
    }

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        qInfo("DNS-SD back end: %s", qPrintable(E2eLab::Backend()));
        Common::Settings::UseStore(std::make_shared<Testing::MemorySettingsStore>());
        Platform::SetDnssdBackend(E2eLab::BackendIsDaemon() ? Platform::DnssdBackend::Daemon
                                                            : Platform::DnssdBackend::Embedded);
        QVERIFY2(m_sim.Start(SIM_HOST, {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                                        QStringLiteral("--unit"),
                                        QStringLiteral("N@%1,firmware=2.5,nopublish")
                                            .arg(UnitAddress())}),
                 qPrintable(m_sim.Errors()));
    }

    void cleanupTestCase() { CompositionRoot::Shutdown(); }

    void addedByAddressItIsListedAliveAndControlled() {
        ViewModels::IMainViewModel* viewModel = CompositionRoot::MainViewModel();
        QVERIFY(viewModel);
        viewModel->Activate();
        // Not announced: discovery alone never lists it.
        QTest::qWait(SETTLE_MS);
        QVERIFY(!FindItem(*viewModel, UnitId()));

        QCOMPARE(viewModel->AddUnitByAddress(UnitAddress(), QStringLiteral("Booth N")),
                 ViewModels::EAddUnitResult::Added);
        QCOMPARE(viewModel->AddUnitByAddress(SilentAddress(), QString()),
                 ViewModels::EAddUnitResult::Added);
        ViewModels::DeviceItemPtr item;
        QVERIFY2(QTest::qWaitFor([&] { return (item = FindItem(*viewModel, UnitId())) != nullptr; },
                                 LIST_TIMEOUT_MS),
                 "the unit added by address is not listed");
        QCOMPARE(item->Name(), QStringLiteral("Booth N"));
        QVERIFY(item->AddedByHand());

        const auto silent = FindItem(*viewModel, SilentAddress() + QStringLiteral(":41161"));
        QVERIFY(silent);
        QCOMPARE(silent->Name(), QStringLiteral("Unit ") + SilentAddress());
        QTRY_VERIFY_WITH_TIMEOUT(silent->NotAnswering(), LIST_TIMEOUT_MS);
        // The unit answers its info requests, so it is not marked, and no
        // refresh cycle drops it.
        QTest::qWait(SETTLE_MS);
        QVERIFY(!item->NotAnswering());
        QVERIFY(FindItem(*viewModel, UnitId()) == item);

        OpenAndControl(*viewModel, item, true);
        viewModel->Deactivate();
    }

    // A new graph from the same settings: the application started again.
    void keptInTheSettingsItIsListedAgain() {
        CompositionRoot::Shutdown();
        QCOMPARE(Common::Settings::ManualUnits().size(), 2u);
        ViewModels::IMainViewModel* viewModel = CompositionRoot::MainViewModel();
        QVERIFY(viewModel);
        viewModel->Activate();
        ViewModels::DeviceItemPtr item;
        QVERIFY2(QTest::qWaitFor([&] { return (item = FindItem(*viewModel, UnitId())) != nullptr; },
                                 LIST_TIMEOUT_MS),
                 "the unit added by address is not listed after the restart");
        QCOMPARE(item->Name(), QStringLiteral("Booth N"));
        QVERIFY(item->AddedByHand());
        OpenAndControl(*viewModel, item, false);

        // The transport is rebuilt twice with the entry closed: the unit is
        // asked on the new socket, not on the closed one of the first.
        Common::Settings::SetMulticastPort(QStringLiteral("6112"));
        QCoro::waitFor(viewModel->OnMulticastSettingsChanged());
        Common::Settings::SetMulticastPort(QStringLiteral("6111"));
        QCoro::waitFor(viewModel->OnMulticastSettingsChanged());
        const qsizetype afterChange = m_sim.Packets().size();
        // Asked again and again, as before the change (one round every 2 s).
        const auto requestsSinceChange = [&] {
            int requests = 0;
            for (qsizetype i = afterChange; i < m_sim.Packets().size(); ++i) {
                if (m_sim.Packets()[i].value(QLatin1String("command")).toString() ==
                    QLatin1String("GetInfo"))
                    ++requests;
            }
            return requests;
        };
        QVERIFY2(QTest::qWaitFor([&] { return requestsSinceChange() >= 2; }, PACKET_TIMEOUT_MS),
                 "the unit added by address was not asked for its info after the change");
        QTest::qWait(SETTLE_MS);
        QVERIFY(!item->NotAnswering());
        OpenAndControl(*viewModel, item, true);

        // Removed, it leaves the list and the settings.
        viewModel->RemoveUnitAddedByHand(item);
        QTRY_VERIFY_WITH_TIMEOUT(!FindItem(*viewModel, UnitId()), LIST_TIMEOUT_MS);
        QCOMPARE(Common::Settings::ManualUnits().size(), 1u);
        viewModel->Deactivate();
    }
};

int main(int argc, char* argv[]) {
    return E2eLab::Main(argc, argv, [](int count, char* arguments[]) {
        QCoreApplication app(count, arguments);
        tst_UnitAddedByAddress test;
        return QTest::qExec(&test, count, arguments);
    });
}

#include "tst_UnitAddedByAddress.moc"
