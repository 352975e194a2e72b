#include <QNetworkProxy>
#include <QTest>
#include <QUdpSocket>

#include "App/CompositionRoot.h"
#include "Common/Settings.h"
#include "Services/OscService.h"
#include "Services/OscSettings.h"
#include "Services/UnitRegistry.h"
#include "support/MemorySettingsStore.h"

using KelmControl::CompositionRoot;

class tst_CompositionRoot : public QObject {
    Q_OBJECT

private slots:
    void mainViewModelIsBuiltOnce();
    void unknownUnitGivesNoPanelViewModel();
    void oscFollowsTheStoredSettings();
};

void tst_CompositionRoot::mainViewModelIsBuiltOnce() {
    auto* first = CompositionRoot::MainViewModel();
    QVERIFY(first);
    QCOMPARE(CompositionRoot::MainViewModel(), first);
    // Built, not started: nothing is listed or open yet.
    QCOMPARE(first->ItemList().Count(), 0);
    QCOMPARE(first->PanelList().Count(), 0);
}

void tst_CompositionRoot::unknownUnitGivesNoPanelViewModel() {
    // waitFor runs the event loop until the coroutine has finished, so the result is there on the
    // next line.
    const auto panel = QCoro::waitFor(CompositionRoot::CreateDevicePanelViewModel(
        QStringLiteral("Studio A"), QStringLiteral("10.77.0.99:41161")));
    QVERIFY(!panel);
    QCOMPARE(CompositionRoot::MainViewModel()->PanelList().Count(), 0);
}

// OSC is off until the settings turn it on, on loopback unless the LAN is allowed.
void tst_CompositionRoot::oscFollowsTheStoredSettings() {
    auto store = std::make_shared<KelmControl::Testing::MemorySettingsStore>();
    KelmControl::Common::Settings::UseStore(store);
    CompositionRoot::MainViewModel();
    // ApplyOscSettings returns a text, which is empty when nothing went wrong. The comparisons
    // further down use QCOMPARE so that a failure prints that text.
    QVERIFY(CompositionRoot::ApplyOscSettings().isEmpty());
    QVERIFY(!CompositionRoot::Osc().IsRunning());

    QUdpSocket probe;
    probe.setProxy(QNetworkProxy::NoProxy);
    // Binding to port 0 lets the system pick a free port; closing the probe releases it for the
    // service to open.
    QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 port = probe.localPort();
    probe.close();
    KelmControl::Services::OscSettings settings;
    settings.Enabled = true;
    settings.Port = port;
    settings.Write(*store);
    QCOMPARE(CompositionRoot::ApplyOscSettings(), QString());
    QVERIFY(CompositionRoot::Osc().IsRunning());
    QCOMPARE(CompositionRoot::Osc().Port(), port);
    QCOMPARE(CompositionRoot::Osc().BoundAddress(), QHostAddress(QHostAddress::LocalHost));

    // Turning the setting off has to stop the running service on the next apply, without a restart
    // of the program.
    settings.Enabled = false;
    settings.Write(*store);
    QCOMPARE(CompositionRoot::ApplyOscSettings(), QString());
    QVERIFY(!CompositionRoot::Osc().IsRunning());
    QVERIFY(CompositionRoot::Units().OpenIds().isEmpty());
}

QTEST_MAIN(tst_CompositionRoot)
#include "tst_CompositionRoot.moc"
