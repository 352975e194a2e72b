// A tile of the overview: in sight, what it shows follows every change at
// once, the panel's meter steps included; it is painted on the panels' frame
// clock, with what it shows at the frame, and its accessible name changes
// with the unit's state and not with its meter. Out of sight it follows
// nothing.
#include <QApplication>
#include <QEvent>
#include <QTest>
#include <memory>

#include "MainPage/OverviewTile.h"
#include "View/InputMeter.h"
#include "View/LedFrameClock.h"
#include "ViewModels/PanelProperties.h"
#include "support/FakePanelViewModel.h"

using KelmControl::OverviewTile;
using KelmControl::Testing::FakePanelViewModel;
using KelmControl::View::InputMeter;
using KelmControl::View::LedFrameClock;
namespace Props = KelmControl::ViewModels::PanelProperties;

namespace {

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Every frame asked for has been painted.
bool Painted() {
    const bool stopped =
        QTest::qWaitFor([] { return !LedFrameClock::Instance().IsRunning(); }, 5000);
    QCoreApplication::processEvents();
    return stopped;
}

}  // namespace

class tst_OverviewTile : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<FakePanelViewModel> m_vm;
    std::unique_ptr<OverviewTile> m_tile;
    PaintCounter m_counter;

    void Make(bool show = true) {
        m_tile = std::make_unique<OverviewTile>(m_vm);
        m_tile->resize(m_tile->sizeHint());
        if (show) {
            m_tile->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_tile.get()));
        }
        m_tile->installEventFilter(&m_counter);
        QVERIFY(Painted());
        m_counter.paints = 0;
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init() { m_vm = std::make_shared<FakePanelViewModel>(); }
    void cleanup() { m_tile.reset(); }

    // The tile and the panel light the same LEDs, at the marks too.
    void theMeterLightsAsThePanelsDoes_data() {
        QTest::addColumn<quint32>("level");
        const auto& t = InputMeter::THRESHOLDS;
        for (std::size_t i = 0; i < t.size(); ++i) {
            QTest::addRow("at mark %zu", i) << quint32(t[i]);
            QTest::addRow("above mark %zu", i) << quint32(t[i] + 1);
        }
        QTest::newRow("silence") << quint32(0);
    }
    void theMeterLightsAsThePanelsDoes() {
        QFETCH(quint32, level);
        Make();
        m_vm->Values.MeterLevel = level;
        m_vm->Notify(Props::METER);
        QCOMPARE(m_tile->ShowsMeterLit(), InputMeter::StepOf(level));
    }

    // Statuses faster than frames: each is shown at once, the tile is painted
    // once at the frame.
    void changesArePaintedAtTheNextFrame() {
        Make();
        const auto& t = InputMeter::THRESHOLDS;
        for (int i = 0; i < 30; ++i) {
            m_vm->Values.MeterLevel = i % 2 ? t[3] + 1 : 0;
            m_vm->Notify(Props::METER);
            QCOMPARE(m_tile->ShowsMeterLit(), i % 2 ? 4 : 0);
            m_vm->Values.TalkbackState = i % 3 == 0;
            m_vm->Notify(Props::BUTTON_STATES);
            QCOMPARE(m_tile->ShowsTalkback(), i % 3 == 0);
        }
        QCOMPARE(m_counter.paints, 0);
        QVERIFY(LedFrameClock::Instance().IsRunning());
        QVERIFY(Painted());
        QCOMPARE(m_counter.paints, 1);
        // A meter that moves inside its step paints nothing and needs no frame.
        m_counter.paints = 0;
        m_vm->Values.MeterLevel = t[3] + 100;
        m_vm->Notify(Props::METER);
        QVERIFY(!LedFrameClock::Instance().IsRunning());
        QVERIFY(Painted());
        QCOMPARE(m_counter.paints, 0);
    }

    // A tile out of sight follows nothing; in sight, it shows the state of then.
    void aHiddenTileFollowsNothing() {
        Make(false);
        QVERIFY(!m_vm->HasListeners());
        m_vm->Values.ProgramState = true;
        m_vm->Values.MeterLevel = InputMeter::THRESHOLDS[1] + 1;
        m_vm->Notify(Props::BUTTON_STATES);
        QVERIFY(Painted());
        QCOMPARE(m_counter.paints, 0);
        m_tile->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tile.get()));
        QVERIFY(m_vm->HasListeners());
        QVERIFY(m_tile->ShowsProgram());
        QCOMPARE(m_tile->ShowsMeterLit(), 2);
        QVERIFY(m_tile->accessibleName().contains("Program on"));
        QVERIFY(m_counter.paints > 0);
        const QImage shown = m_tile->grab().toImage();
        m_vm->Values.ProgramState = false;
        m_vm->Notify(Props::BUTTON_STATES);
        QVERIFY(Painted());
        QVERIFY(m_tile->grab().toImage() != shown);
        m_tile->hide();
        QVERIFY(!m_vm->HasListeners());
    }

    void theAccessibleNameFollowsTheStateNotTheMeter() {
        Make();
        const QString quiet = m_tile->accessibleName();
        QVERIFY(quiet.contains("Studio 1"));
        QVERIFY(quiet.contains("Talkback off"));
        m_vm->Values.MeterLevel = InputMeter::THRESHOLDS[3] + 1;
        m_vm->Notify(Props::METER);
        QCOMPARE(m_tile->accessibleName(), quiet);
        m_vm->Values.TalkbackState = true;
        m_vm->Notify(Props::BUTTON_STATES);
        QVERIFY(m_tile->accessibleName().contains("Talkback on"));
        m_vm->Values.IsDeviceAlive = false;
        m_vm->Notify(Props::ALIVE);
        QVERIFY(!m_tile->ShowsAlive());
        QVERIFY(m_tile->accessibleName().contains("Not answering"));
    }
};

QTEST_MAIN(tst_OverviewTile)
#include "tst_OverviewTile.moc"
