#include <QTest>

#include "Common/CompositionRoot.h"

using KelmControl::Common::CompositionRoot;

class tst_CompositionRoot : public QObject {
    Q_OBJECT

private slots:
    void mainViewModelIsBuiltOnce();
    void unknownUnitGivesNoPanelViewModel();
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
    const auto panel = QCoro::waitFor(CompositionRoot::CreateDevicePanelViewModel(
        QStringLiteral("Studio A"), QStringLiteral("10.77.0.99:41161")));
    QVERIFY(!panel);
    QCOMPARE(CompositionRoot::MainViewModel()->PanelList().Count(), 0);
}

QTEST_MAIN(tst_CompositionRoot)
#include "tst_CompositionRoot.moc"
