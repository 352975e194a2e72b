#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroTask>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/ResourceLoader.h"
#include "View/Dial.h"
#include "View/KelmPanel.h"
#include "View/LedPainter.h"
#include "View/MultimodeButton.h"
#include "support/FakeMainViewModel.h"
#include "support/FakePanelViewModel.h"

using KelmControl::Platform::ResourceLoader;
using KelmControl::Testing::FakeMainViewModel;
using KelmControl::Testing::FakePanelViewModel;
using KelmControl::Testing::Gate;
using KelmControl::View::Dial;
using KelmControl::View::KelmPanel;
using KelmControl::View::LedPainter;
using KelmControl::View::MultimodeButton;
using KelmControl::ViewModels::EButtonMode;
using KelmControl::ViewModels::EInputType;
using Call = FakePanelViewModel::Call;
using Calls = std::vector<Call>;

namespace {

constexpr double RAW_163_PERCENT = 163 * 100.0 / 255.3;

char* Describe(const Calls& calls) {
    QStringList parts;
    for (const Call& c : calls) parts << QStringLiteral("%1(%2)").arg(c.Name, c.Value.toString());
    return qstrdup(qPrintable(parts.join(", ")));
}

}  // namespace

namespace QTest {
template <>
char* toString(const Calls& calls) {
    return Describe(calls);
}
}  // namespace QTest

class tst_KelmPanel : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<FakePanelViewModel> m_vm;
    FakeMainViewModel m_main;
    std::unique_ptr<KelmPanel> m_panel;

    KelmPanel& Make(bool load = true) {
        m_panel = std::make_unique<KelmPanel>(m_vm, &m_main);
        m_panel->resize(m_panel->sizeHint());
        if (load) m_panel->show();
        return *m_panel;
    }
    template <typename T>
    T* Find(const char* name) const {
        T* part = m_panel->findChild<T*>(name);
        if (!part) qFatal("no element %s", name);
        return part;
    }
    QBrush Resource(const char* key) const { return m_panel->FindResource(key).value<QBrush>(); }
    QColor NameColour() const {
        return Find<QLabel>("textDeviceName")->palette().color(QPalette::WindowText);
    }
    static void Click(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
    }
    void TypeGain(const QString& text, bool enter = true) {
        auto* box = Find<QLineEdit>("gainText");
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
        if (enter) {
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(box, &out);
        }
    }
    QString Shown() const {
        QStringList shown;
        if (!Find<QWidget>("gridInput")->isHidden()) shown << "input";
        if (!Find<QWidget>("gridDeviceInfo")->isHidden()) shown << "info";
        if (!Find<QWidget>("gridDeviceSettings")->isHidden()) shown << "settings";
        return shown.join(",");
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void init() {
        m_vm = std::make_shared<FakePanelViewModel>();
        m_vm->Values.InputGainPercent = 50.0;
    }
    void cleanup() {
        m_panel.reset();
        m_main.Removed.clear();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void loadingShowsTheUnit() {
        m_vm->Values.InputGainPercent = 0.0;
        Make();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("-18.0"));
        QCOMPARE(Find<Dial>("gainDial")->Value(), 45.0);
        QCOMPARE(Find<QComboBox>("comboInputSel")->currentIndex(), 2);
        QCOMPARE(Find<QComboBox>("comboProgramMode")->currentIndex(), 0);
        QCOMPARE(Find<QComboBox>("comboTalkbackMode")->currentIndex(), 0);
        QCOMPARE(Find<QLabel>("textDeviceName")->text(), QString("Studio 1"));
        QVERIFY(Find<QLabel>("textDeviceInfo")->text().contains("10.77.0.21 : 41161"));
        QVERIFY(Find<QLabel>("textWarningIcon")->isHidden());
        QCOMPARE(NameColour(), Resource("brushAlive").color());
        QVERIFY(m_vm->HasListeners());
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void theDialsMoveToItsMinimumIsNeverSent_data() {
        QTest::addColumn<bool>("valid");
        QTest::newRow("status valid") << true;
        QTest::newRow("status not valid") << false;
    }
    void theDialsMoveToItsMinimumIsNeverSent() {
        QFETCH(bool, valid);
        m_vm->Values.IsDeviceStatusValid = valid;
        Make();
        QCOMPARE(Find<Dial>("gainDial")->Value(), valid ? 180.0 : 45.0);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void loadingWithoutAValidStatusWritesNoControl() {
        m_vm->Values.IsDeviceStatusValid = false;
        m_vm->Values.InputGainPercent = 0.0;
        Make();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString());
        QCOMPARE(Find<QComboBox>("comboInputSel")->currentIndex(), -1);
        QCOMPARE(Find<QComboBox>("comboProgramMode")->currentIndex(), -1);
        // The next all-properties notification writes everything, valid or not.
        m_vm->Notify();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("-18.0"));
        QCOMPARE(Find<QComboBox>("comboInputSel")->currentIndex(), 2);
        QCOMPARE(Find<QComboBox>("comboProgramMode")->currentIndex(), 0);
        QCOMPARE(Find<QComboBox>("comboTalkbackMode")->currentIndex(), 0);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void valuesFromTheViewModelNeverComeBack() {
        Make();
        auto& v = m_vm->Values;
        v.InputGainPercent = 75.0;
        v.InputType = EInputType::Phantom;
        v.ManualInputControlEnabled = true;
        v.ProgramButtonMode = EButtonMode::Cough;
        v.ProgramMutesTb = true;
        v.ProgramState = true;
        v.TalkbackButtonMode = EButtonMode::AlwaysOff;
        v.TalkbackMutesPgm = true;
        v.TalkbackState = true;
        v.FeedbackPotLimited = true;
        v.CuePotLimited = true;
        v.MeterLevel = 3000000;
        m_vm->Notify();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("9.0"));
        QCOMPARE(Find<Dial>("gainDial")->Value(), 247.5);
        QCOMPARE(Find<QComboBox>("comboInputSel")->currentIndex(), 0);
        QVERIFY(Find<QCheckBox>("manualInputControl")->isChecked());
        QCOMPARE(Find<QComboBox>("comboProgramMode")->currentIndex(), 3);
        QCOMPARE(Find<QComboBox>("comboTalkbackMode")->currentIndex(), 5);
        QVERIFY(Find<QCheckBox>("programMutes")->isChecked());
        QVERIFY(Find<QCheckBox>("talkbackMutes")->isChecked());
        QVERIFY(Find<QCheckBox>("switchFeedback")->isChecked());
        QVERIFY(Find<QCheckBox>("switchCue")->isChecked());
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledProgram")), Resource("brushLedRedOn"));
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledTalkback")), Resource("brushLedYellowOn"));
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void anInvalidModeOrTypeFromTheViewModelLeavesTheCombo() {
        Make();
        m_vm->Values.InputType = EInputType::Invalid;
        m_vm->Values.ProgramButtonMode = EButtonMode::Invalid;
        m_vm->Notify();
        QCOMPARE(Find<QComboBox>("comboInputSel")->currentIndex(), 2);
        QCOMPARE(Find<QComboBox>("comboProgramMode")->currentIndex(), 0);
        // Still cached as shown: choosing another entry and back sends both.
        QTest::keyClick(Find<QComboBox>("comboInputSel"), Qt::Key_Up);
        QTest::keyClick(Find<QComboBox>("comboInputSel"), Qt::Key_Down);
        QCOMPARE(m_vm->TakeCalls(), (Calls{{"SetInputType", int(EInputType::Mic)},
                                           {"SetInputType", int(EInputType::Line)}}));
    }

    void operatorChoicesAreSentOnce_data() {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("value");
        QTest::newRow("input type")
            << "comboInputSel" << int(Qt::Key_Up) << "SetInputType" << int(EInputType::Mic);
        QTest::newRow("program mode") << "comboProgramMode" << int(Qt::Key_Down)
                                      << "SetProgramButtonMode" << int(EButtonMode::Momentary);
        QTest::newRow("talkback mode") << "comboTalkbackMode" << int(Qt::Key_Down)
                                       << "SetTalkbackButtonMode" << int(EButtonMode::Momentary);
    }
    void operatorChoicesAreSentOnce() {
        QFETCH(QString, combo);
        QFETCH(int, key);
        QFETCH(QString, call);
        QFETCH(int, value);
        Make();
        auto* box = Find<QComboBox>(qPrintable(combo));
        const int chosen = box->currentIndex() + (key == Qt::Key_Up ? -1 : 1);
        QTest::keyClick(box, Qt::Key(key));
        QCOMPARE(box->currentIndex(), chosen);
        QCOMPARE(m_vm->TakeCalls(), (Calls{{call, value}}));
        // The entry already shown, chosen again, sends nothing.
        box->setCurrentIndex(chosen);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
        // The unit confirms: nothing is written back or sent.
        if (combo == "comboInputSel") m_vm->Values.InputType = EInputType(value);
        if (combo == "comboProgramMode") m_vm->Values.ProgramButtonMode = EButtonMode(value);
        if (combo == "comboTalkbackMode") m_vm->Values.TalkbackButtonMode = EButtonMode(value);
        m_vm->Notify();
        QCOMPARE(box->currentIndex(), chosen);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void theWheelChangesOnlyAFocusedCombo() {
        Make();
        QApplication::setActiveWindow(m_panel.get());
        auto* combo = Find<QComboBox>("comboTalkbackMode");
        const QPointF at(combo->width() / 2.0, combo->height() / 2.0);
        QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        Find<QLineEdit>("gainText")->setFocus();
        QCoreApplication::sendEvent(combo, &wheel);
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
        combo->setFocus();
        QCoreApplication::sendEvent(combo, &wheel);
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(m_vm->TakeCalls(),
                 (Calls{{"SetTalkbackButtonMode", int(EButtonMode::Momentary)}}));
    }

    void controlEventsBeforeLoadingSendNothing() {
        Make(false);
        QTest::keyClick(Find<QComboBox>("comboInputSel"), Qt::Key_Down);
        QTest::keyClick(Find<QComboBox>("comboProgramMode"), Qt::Key_Down);
        Click(Find<QCheckBox>("programMutes"));
        Click(Find<QCheckBox>("talkbackMutes"));
        Click(Find<QCheckBox>("manualInputControl"));
        Click(Find<QCheckBox>("switchCue"));
        QTest::mouseClick(Find<MultimodeButton>("butProgram")->findChild<QPushButton*>(),
                          Qt::LeftButton);
        TypeGain("5");
        Click(Find<QToolButton>("butInfo"));
        Click(Find<QToolButton>("buttonClose"));
        QCOMPARE(m_vm->TakeCalls(), Calls{});
        QVERIFY(m_main.Removed.empty());
        QCOMPARE(Shown(), QString("input"));
        QVERIFY(!m_vm->HasListeners());
    }

    void theFullUpdateWritesOnlyWhatDiffers() {
        Make();
        auto* text = Find<QLineEdit>("gainText");
        auto* mutes = Find<QCheckBox>("programMutes");
        auto* tally = Find<QWidget>("ledTalkback");
        const QBrush marker(Qt::magenta);
        // Marks the controls behind the panel's back; an unchanged value must not touch them.
        text->setText("marked");
        mutes->setChecked(true);
        LedPainter::SetFill(tally, marker);
        m_vm->Values.InputType = EInputType::Mic;
        m_vm->Notify();
        QCOMPARE(text->text(), QString("marked"));
        QVERIFY(mutes->isChecked());
        QCOMPARE(LedPainter::Fill(tally), marker);
        QCOMPARE(Find<QComboBox>("comboInputSel")->currentIndex(), 1);
        // A changed value is written.
        m_vm->Values.InputGainPercent = 100.0;
        m_vm->Values.TalkbackState = true;
        m_vm->Notify();
        QCOMPARE(text->text(), QString("18.0"));
        QCOMPARE(LedPainter::Fill(tally), Resource("brushLedYellowOn"));
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void aNamedNotificationChangesNoControl() {
        Make();
        m_vm->Values.InputGainPercent = 100.0;
        m_vm->Values.Name = "Renamed";
        m_vm->Values.IsDeviceAlive = false;
        m_vm->Notify("info");
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("0.0"));
        QCOMPARE(Find<QLabel>("textDeviceName")->text(), QString("Studio 1"));
        QVERIFY(Find<QLabel>("textWarningIcon")->isHidden());
    }

    void typedGain_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("shown");
        QTest::newRow("5") << "5" << true << true << 63.888888888888886 << "5.0";
        QTest::newRow("5 on leaving") << "5" << false << true << 63.888888888888886 << "5.0";
        QTest::newRow("18") << "18" << true << true << 100.0 << "18.0";
        QTest::newRow("-18") << "-18" << true << true << 0.0 << "-18.0";
        QTest::newRow("-3.25") << "-3.25" << true << true << 40.972222222222221 << "-3.3";
        QTest::newRow("18.05") << "18.05" << true << false << 0.0 << "0.0";
        QTest::newRow("-18.5") << "-18.5" << true << false << 0.0 << "0.0";
        QTest::newRow("letters") << "loud" << true << false << 0.0 << "0.0";
        QTest::newRow("empty") << "" << true << false << 0.0 << "0.0";
        QTest::newRow("empty on leaving") << "" << false << false << 0.0 << "0.0";
        QTest::newRow("same as shown") << "0.0" << true << false << 0.0 << "0.0";
    }
    void typedGain() {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(bool, sent);
        QFETCH(double, percent);
        QFETCH(QString, shown);
        Make();
        TypeGain(typed, enter);
        const Calls calls = m_vm->TakeCalls();
        if (sent) {
            QCOMPARE(calls.size(), std::size_t(1));
            QCOMPARE(calls[0].Name, QString("SetInputGainPercent"));
            QCOMPARE(calls[0].Value.toDouble(), percent);
            QCOMPARE(Find<Dial>("gainDial")->Value(), 45.0 + 270.0 * percent / 100.0);
        } else {
            QCOMPARE(calls, Calls{});
            QCOMPARE(Find<Dial>("gainDial")->Value(), 180.0);
        }
        QCOMPARE(Find<QLineEdit>("gainText")->text(), shown);
    }

    void typedGainReadsBackAndSendsAgain() {
        Make();
        TypeGain("5");
        QCOMPARE(m_vm->TakeCalls().size(), std::size_t(1));
        // The unit stores raw 163 and reports it back.
        m_vm->Values.InputGainPercent = RAW_163_PERCENT;
        m_vm->Notify();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("5.0"));
        TypeGain("5.0");
        const Calls calls = m_vm->TakeCalls();
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(calls[0].Value.toDouble(), 63.888888888888886);
    }

    void typedGainFollowsTheLocale() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Make();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("0,0"));
        TypeGain("4,5");
        const Calls calls = m_vm->TakeCalls();
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(calls[0].Value.toDouble(), 62.5);
        m_vm->Values.InputGainPercent = 62.5;
        m_vm->Values.InputGainPercent = 40.0;
        m_vm->Notify();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("-3,6"));
    }

    void aFailedGainSendRestoresTheFigure() {
        Make();
        m_vm->Fail = true;
        TypeGain("5");
        QCOMPARE(m_vm->TakeCalls().size(), std::size_t(1));
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("5.0"));
        QCOMPARE(Find<Dial>("gainDial")->Value(), 45.0 + 270.0 * 63.888888888888886 / 100.0);
    }

    void aFailureAfterThePanelIsGoneIsHarmless() {
        Make();
        Gate gate;
        m_vm->Gate = &gate;
        m_vm->Fail = true;
        TypeGain("7");
        Click(Find<QCheckBox>("programMutes"));
        QCOMPARE(m_vm->TakeCalls().size(), std::size_t(2));
        m_panel.reset();
        QCOMPARE(m_vm->Finished, 0);
        gate.Open();
        QCOMPARE(m_vm->Finished, 2);
        QVERIFY(!m_vm->HasListeners());
    }

    void failedSendsInOtherHandlersAreContained() {
        Make();
        m_vm->Fail = true;
        Click(Find<QCheckBox>("programMutes"));
        Click(Find<QCheckBox>("switchFeedback"));
        QTest::mousePress(Find<MultimodeButton>("butTalkback")->findChild<QPushButton*>(),
                          Qt::LeftButton);
        QCOMPARE(m_vm->TakeCalls(), (Calls{{"SetProgramMutesTb", true},
                                           {"SetFeedbackPotLimited", true},
                                           {"SetTalkbackState", true}}));
        QTest::mouseRelease(Find<MultimodeButton>("butTalkback")->findChild<QPushButton*>(),
                            Qt::LeftButton);
    }

    void dialDragSendsEveryStepAndIsNotWrittenBack() {
        Make();
        auto* dial = Find<Dial>("gainDial");
        auto* knob = dial->findChild<QWidget*>("Knob");
        const QPoint centre(knob->width() / 2, knob->height() / 2);
        QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(centre.x(), 2));  // straight up: 90
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("-12.0"));
        // A status arriving during the drag rewrites the text, not the dial.
        m_vm->Values.InputGainPercent = 20.0;
        m_vm->Notify();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("-10.8"));
        QCOMPARE(dial->Value(), 90.0);
        QTest::mouseMove(knob, QPoint(knob->width() - 2, centre.y()));  // right: 180
        QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(knob->width() - 2, centre.y()));
        const Calls calls = m_vm->TakeCalls();
        QCOMPARE(calls.size(), std::size_t(2));
        QCOMPARE(calls[0].Value.toDouble(), 100.0 / 6.0);
        QCOMPARE(calls[1].Value.toDouble(), 50.0);
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("0.0"));
        // After the drag the unit's figure moves the dial again.
        m_vm->Values.InputGainPercent = 50.137;
        m_vm->Notify();
        QVERIFY(std::fabs(dial->Value() - (45.0 + 2.7 * 50.137)) < 1e-9);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void meterThresholds_data() {
        QTest::addColumn<quint32>("level");
        QTest::addColumn<QList<bool>>("lit");
        QTest::newRow("silence") << 0u << QList<bool>{false, false, false, false};
        QTest::newRow("-12 mark") << 250432u << QList<bool>{false, false, false, false};
        QTest::newRow("above -12") << 250433u << QList<bool>{true, false, false, false};
        QTest::newRow("-6 mark") << 499677u << QList<bool>{true, false, false, false};
        QTest::newRow("above -6") << 499678u << QList<bool>{true, true, false, false};
        QTest::newRow("0 mark") << 996987u << QList<bool>{true, true, false, false};
        QTest::newRow("above 0") << 996988u << QList<bool>{true, true, true, false};
        QTest::newRow("+6 mark") << 1989252u << QList<bool>{true, true, true, false};
        QTest::newRow("above +6") << 1989253u << QList<bool>{true, true, true, true};
        QTest::newRow("full scale") << 0xFFFFFFFFu << QList<bool>{true, true, true, true};
    }
    void meterThresholds() {
        QFETCH(quint32, level);
        QFETCH(QList<bool>, lit);
        Make();
        m_vm->Values.MeterLevel = level;
        m_vm->Notify();
        const char* leds[] = {"ledM12", "ledM6", "led0", "ledP6"};
        const char* colours[] = {"Green", "Green", "Yellow", "Red"};
        for (int i = 0; i < 4; ++i) {
            const QByteArray key = QByteArray("brushLed") + colours[i] + (lit[i] ? "On" : "Off");
            QCOMPARE(LedPainter::Fill(Find<QWidget>(leds[i])), Resource(key.constData()));
        }
    }

    void unchangedLedsAreNotRewritten() {
        Make();
        m_vm->Values.MeterLevel = 250433;
        m_vm->Notify();
        const QBrush marker(Qt::magenta);
        LedPainter::SetFill(Find<QWidget>("ledM12"), marker);
        LedPainter::SetFill(Find<QWidget>("ledP6"), marker);
        m_vm->Values.MeterLevel = 499678;
        m_vm->Notify();
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledM12")), marker);
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledP6")), marker);
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledM6")), Resource("brushLedGreenOn"));
        m_vm->Values.MeterLevel = 0;
        m_vm->Notify();
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledM12")), Resource("brushLedGreenOff"));
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledP6")), marker);
    }

    void aliveIndication() {
        Make();
        m_vm->Values.IsDeviceAlive = false;
        m_vm->Notify();
        QCOMPARE(NameColour(), Resource("brushDead").color());
        QVERIFY(!Find<QLabel>("textWarningIcon")->isHidden());
        // Nothing is disabled: edits still go out.
        Click(Find<QCheckBox>("talkbackMutes"));
        QCOMPARE(m_vm->TakeCalls(), (Calls{{"SetTalkbackMutesPgm", true}}));
        m_vm->Values.IsDeviceAlive = true;
        m_vm->Notify();
        QCOMPARE(NameColour(), Resource("brushAlive").color());
        QVERIFY(Find<QLabel>("textWarningIcon")->isHidden());
    }

    void checkBoxesAndSwitchesSend_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("call");
        QTest::newRow("program mutes talkback") << "programMutes"
                                                << "SetProgramMutesTb";
        QTest::newRow("talkback mutes program") << "talkbackMutes"
                                                << "SetTalkbackMutesPgm";
        QTest::newRow("manual input control") << "manualInputControl"
                                              << "SetManualInputControlEnabled";
        QTest::newRow("feedback pot") << "switchFeedback"
                                      << "SetFeedbackPotLimited";
        QTest::newRow("cue pot") << "switchCue"
                                 << "SetCuePotLimited";
    }
    void checkBoxesAndSwitchesSend() {
        QFETCH(QString, control);
        QFETCH(QString, call);
        Make();
        auto* box = Find<QCheckBox>(qPrintable(control));
        Click(box);
        QVERIFY(box->isChecked());
        QCOMPARE(m_vm->TakeCalls(), (Calls{{call, true}}));
        // The confirming status writes nothing and sends nothing.
        auto& v = m_vm->Values;
        v.ProgramMutesTb = control == "programMutes";
        v.TalkbackMutesPgm = control == "talkbackMutes";
        v.ManualInputControlEnabled = control == "manualInputControl";
        v.FeedbackPotLimited = control == "switchFeedback";
        v.CuePotLimited = control == "switchCue";
        m_vm->Notify();
        QVERIFY(box->isChecked());
        Click(box);
        QCOMPARE(m_vm->TakeCalls(), (Calls{{call, false}}));
    }

    void potSwitchesFollowTheViewModel() {
        Make();
        Click(Find<QCheckBox>("switchCue"));
        QCOMPARE(m_vm->TakeCalls().size(), std::size_t(1));
        // The unit did not take it: the switch shows what the unit reports.
        m_vm->Notify();
        QVERIFY(!Find<QCheckBox>("switchCue")->isChecked());
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void onScreenButtonsSendTheirState() {
        Make();
        auto* inner = Find<MultimodeButton>("butProgram")->findChild<QPushButton*>();
        QTest::mousePress(inner, Qt::LeftButton);
        QCOMPARE(m_vm->TakeCalls(), (Calls{{"SetProgramState", true}}));
        // The tally follows the unit, not the button.
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledProgram")), Resource("brushLedRedOff"));
        QTest::mouseRelease(inner, Qt::LeftButton);
        QCOMPARE(m_vm->TakeCalls(), (Calls{{"SetProgramState", false}}));
        auto* talkback = Find<MultimodeButton>("butTalkback")->findChild<QPushButton*>();
        QTest::mouseClick(talkback, Qt::LeftButton);
        QCOMPARE(m_vm->TakeCalls(),
                 (Calls{{"SetTalkbackState", true}, {"SetTalkbackState", false}}));
    }

    void subPanels_data() {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("infoTip");
        QTest::addColumn<QString>("settingsTip");
        QTest::newRow("start") << ""
                               << "input"
                               << "InputText"
                               << "OpenInfoTooltip"
                               << "OpenDeviceSettingsTooltip";
        QTest::newRow("info") << "i"
                              << "info"
                              << "DeviceInfoText"
                              << "CloseInfoTooltip"
                              << "OpenDeviceSettingsTooltip";
        QTest::newRow("info twice") << "ii"
                                    << "input"
                                    << "InputText"
                                    << "OpenInfoTooltip"
                                    << "OpenDeviceSettingsTooltip";
        QTest::newRow("settings") << "s"
                                  << "settings"
                                  << "DeviceSettingsText"
                                  << "OpenInfoTooltip"
                                  << "CloseDeviceSettingsTooltip";
        QTest::newRow("settings twice") << "ss"
                                        << "input"
                                        << "InputText"
                                        << "OpenInfoTooltip"
                                        << "OpenDeviceSettingsTooltip";
        QTest::newRow("info, settings") << "is"
                                        << "settings"
                                        << "DeviceSettingsText"
                                        << "OpenInfoTooltip"
                                        << "CloseDeviceSettingsTooltip";
        QTest::newRow("settings, info") << "si"
                                        << "info"
                                        << "DeviceInfoText"
                                        << "CloseInfoTooltip"
                                        << "OpenDeviceSettingsTooltip";
    }
    void subPanels() {
        QFETCH(QString, clicks);
        QFETCH(QString, shown);
        QFETCH(QString, caption);
        QFETCH(QString, infoTip);
        QFETCH(QString, settingsTip);
        Make();
        for (const QChar c : clicks)
            Click(Find<QToolButton>(c == 'i' ? "butInfo" : "butDeviceSettings"));
        QCOMPARE(Shown(), shown);
        QCOMPARE(Find<QLabel>("labelInput")->text(), ResourceLoader::GetString(caption));
        QCOMPARE(Find<QToolButton>("butInfo")->toolTip(), ResourceLoader::GetString(infoTip));
        QCOMPARE(Find<QToolButton>("butDeviceSettings")->toolTip(),
                 ResourceLoader::GetString(settingsTip));
        QVERIFY(!ResourceLoader::GetString(caption).isEmpty());
    }

    void closeButtonAsksToRemoveThePanel() {
        Make();
        const QString text = Find<QLineEdit>("gainText")->text();
        Click(Find<QToolButton>("buttonClose"));
        QCOMPARE(m_main.Removed.size(), std::size_t(1));
        QCOMPARE(m_main.Removed[0].get(), m_vm.get());
        QCOMPARE(Find<QLineEdit>("gainText")->text(), text);
        QCOMPARE(Shown(), QString("input"));
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void unloadingUnsubscribesAndReloadingRewritesOnlyDifferences() {
        Make();
        m_panel->hide();
        QVERIFY(!m_vm->HasListeners());
        m_vm->Values.InputGainPercent = 100.0;
        m_vm->Notify();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("0.0"));
        LedPainter::SetFill(Find<QWidget>("ledProgram"), QBrush(Qt::magenta));
        m_panel->show();
        QVERIFY(m_vm->HasListeners());
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("18.0"));
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledProgram")), QBrush(Qt::magenta));
        m_panel.reset();
        QVERIFY(!m_vm->HasListeners());
    }

    void aPanelFromMarkupAloneIsInert() {
        KelmPanel panel;
        panel.show();
        Click(panel.findChild<QCheckBox*>("programMutes"));
        Click(panel.findChild<QToolButton*>("buttonClose"));
        QVERIFY(panel.findChild<Dial*>("gainDial"));
    }

    void modeIndexConversions() {
        for (int i = -1; i <= 6; ++i) {
            const EButtonMode mode = KelmPanel::ConvertButtonMode(i);
            QCOMPARE(mode, i >= 0 && i <= 5 ? EButtonMode(i + 1) : EButtonMode::Invalid);
            if (mode != EButtonMode::Invalid) QCOMPARE(KelmPanel::ConvertButtonMode(mode), i);
        }
        QCOMPARE(KelmPanel::ConvertButtonMode(EButtonMode::Invalid), -1);
        QCOMPARE(KelmPanel::ConvertButtonMode(EButtonMode(42)), -1);
    }

    void screenshots() {
        const QString folder = qEnvironmentVariable("KELM_ARTIFACTS");
        if (folder.isEmpty()) QSKIP("KELM_ARTIFACTS is not set");
        QVERIFY(QDir().mkpath(folder));
        QWidget page;
        page.setStyleSheet("QWidget#page { background: #e9ecf1; }");
        page.setObjectName("page");
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(18, 18, 18, 18);
        auto& v = m_vm->Values;
        v.Name = "Commentary 3";
        v.InputGainPercent = 163 * 100.0 / 255.3;
        v.InputType = EInputType::Mic;
        v.TalkbackButtonMode = EButtonMode::Momentary;
        v.ProgramButtonMode = EButtonMode::Latching;
        v.ProgramState = true;
        v.TalkbackMutesPgm = true;
        v.MeterLevel = 700000;
        m_panel = std::make_unique<KelmPanel>(m_vm, &m_main);
        layout->addWidget(m_panel.get());
        page.show();
        const auto save = [&](const QString& name) {
            QCoreApplication::processEvents();
            page.adjustSize();
            QVERIFY(page.grab().save(QDir(folder).filePath(name + ".png")));
            QPixmap large(page.size() * 2);
            large.setDevicePixelRatio(2.0);
            large.fill(Qt::transparent);
            page.render(&large);
            QVERIFY(large.save(QDir(folder).filePath(name + "@2x.png")));
        };
        save("panel-input");
        Click(Find<QToolButton>("butInfo"));
        save("panel-info");
        Click(Find<QToolButton>("butDeviceSettings"));
        v.FeedbackPotLimited = true;
        m_vm->Notify();
        save("panel-settings");
        Click(Find<QToolButton>("butDeviceSettings"));
        v.IsDeviceAlive = false;
        v.MeterLevel = 0;
        v.ProgramState = false;
        m_vm->Notify();
        save("panel-dead");
        layout->removeWidget(m_panel.get());
        m_panel.reset();
    }
};

QTEST_MAIN(tst_KelmPanel)
#include "tst_KelmPanel.moc"
