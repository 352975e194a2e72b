#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroTask>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "Platform/ResourceLoader.h"
#include "Services/ShowLogRecorder.h"
#include "View/AccessibleParts.h"
#include "View/Dial.h"
#include "View/InputMeter.h"
#include "View/KelmPanel.h"
#include "View/LedFrameClock.h"
#include "View/LedPainter.h"
#include "View/MultimodeButton.h"
#include "support/FakeMainViewModel.h"
#include "support/FakePanelViewModel.h"

using KelmControl::Platform::ResourceLoader;
using KelmControl::Testing::FakeMainViewModel;
using KelmControl::Testing::FakePanelViewModel;
using KelmControl::Testing::Gate;
using KelmControl::View::AccessibleParts;
using KelmControl::View::Dial;
using KelmControl::View::InputMeter;
using KelmControl::View::KelmPanel;
using KelmControl::View::LedPainter;
using KelmControl::View::MultimodeButton;
using KelmControl::ViewModels::EButtonMode;
using KelmControl::ViewModels::EInputType;
using KelmControl::ViewModels::EPanelField;
using KelmControl::ViewModels::FieldBit;
using Call = FakePanelViewModel::Call;
using Calls = std::vector<Call>;

namespace {

// The text a tooltip shows, read the way Qt reads it: as rich text when it
// looks like markup, literally otherwise.
QString ShownToolTip(const QWidget* widget) {
    // toPlainText() gives what the reader would see. A name escaped for a rich tooltip and one
    // left literal therefore compare alike, while markup that gets interpreted loses its tags and
    // fails the comparison.
    QTextDocument document;
    if (Qt::mightBeRichText(widget->toolTip())) {
        document.setHtml(widget->toolTip());
    } else {
        document.setPlainText(widget->toolTip());
    }
    return document.toPlainText();
}

// About 63.846 %, which is 4.985 dB on the scale from -18 to 18 and so shows as 5.0, although a
// typed 5.0 stands for 63.889 %. typedGainReadsBackAndSendsAgain relies on that gap.
constexpr double RAW_163_PERCENT = 163 * 100.0 / 255.3;

// The text is allocated with qstrdup because QTest frees what toString() returns with delete[].
char* Describe(const Calls& calls) {
    QStringList parts;
    for (const Call& c : calls) parts << QStringLiteral("%1(%2)").arg(c.Name, c.Value.toString());
    return qstrdup(qPrintable(parts.join(", ")));
}

}  // namespace

namespace QTest {
// Lets a failed QCOMPARE print the calls as name(value) pairs. It has to be in the QTest namespace
// and stand before the first comparison of two call lists.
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
    InputMeter& Meter() const { return *InputMeter::Of(Find<QWidget>("meter")); }
    // What LED `index` of the meter (0 to 3, from -12 dB) shows.
    QBrush MeterFill(int index) const { return Meter().Fill(index); }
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
    void OpenInfo() {
        if (Find<QWidget>("gridDeviceInfo")->isHidden()) Click(Find<QToolButton>("butInfo"));
    }
    // The values of the info sub-panel, row by row (opened for it).
    QStringList InfoValues() {
        OpenInfo();
        QStringList values;
        for (QLabel* label : Find<QWidget>("tableDeviceInfo")->findChildren<QLabel*>()) {
            if (label->property("infoRole").toString() == "value") values << label->text();
        }
        return values;
    }
    // Opens a closed list with the arrow key, steps in its popup and picks with Enter.
    static void ChooseInPopup(QComboBox* list, int steps) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(list->view()->isVisible());
        for (int i = 0; i < std::abs(steps); ++i)
            QTest::keyClick(list->view(), steps < 0 ? Qt::Key_Up : Qt::Key_Down);
        QTest::keyClick(list->view(), Qt::Key_Return);
        QVERIFY(!list->view()->isVisible());
    }
    // The darkest grey of a part as the panel draws it: a dimmed part has
    // nothing darker than its surface faded to 40 %.
    int Darkest(const char* part) const {
        QWidget* w = Find<QWidget>(part);
        const QImage image =
            m_panel->grab(QRect(w->mapTo(m_panel.get(), QPoint()), w->size())).toImage();
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
        }
        return darkest;
    }
    QString Shown() const {
        QStringList shown;
        if (!Find<QWidget>("gridInput")->isHidden()) shown << "input";
        if (!Find<QWidget>("gridDeviceInfo")->isHidden()) shown << "info";
        if (!Find<QWidget>("gridDeviceSettings")->isHidden()) shown << "settings";
        return shown.join(",");
    }

private slots:
    // The figures expected below are written with a decimal point, so the locale must not come
    // from the machine.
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
        // 0 % is the bottom of both scales: -18.0 dB in the text and 45 degrees on the dial.
        // Filling the controls changes them just as an operator would, so the empty call list at
        // the end requires loading to stay silent.
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("-18.0"));
        QCOMPARE(Find<Dial>("gainDial")->Value(), 45.0);
        QCOMPARE(Find<QComboBox>("comboInputSel")->currentIndex(), 2);
        QCOMPARE(Find<QComboBox>("comboProgramMode")->currentIndex(), 0);
        QCOMPARE(Find<QComboBox>("comboTalkbackMode")->currentIndex(), 0);
        QCOMPARE(Find<QLabel>("textDeviceName")->text(), QString("Studio 1"));
        QCOMPARE(InfoValues(), (QStringList{"10.77.0.21 : 41161", "239.254.50.123 : 6111",
                                            "kelm-21.local", "CMC-2", "2.4.1"}));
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
    // Applying a dial's template moves it to its minimum of 45 and announces that. Sent on, it
    // would set the unit's gain to 0 % whenever a panel opens. With a valid status the dial then
    // shows 45 + 2.7 x 50 = 180; without one it stays at 45.
    void theDialsMoveToItsMinimumIsNeverSent() {
        QFETCH(bool, valid);
        m_vm->Values.IsDeviceStatusValid = valid;
        Make();
        QCOMPARE(Find<Dial>("gainDial")->Value(), valid ? 180.0 : 45.0);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void untilAValidStatusNoValuesAreShown_data() {
        QTest::addColumn<bool>("alive");
        QTest::newRow("alive") << true;
        QTest::newRow("not alive") << false;
    }
    void untilAValidStatusNoValuesAreShown() {
        QFETCH(bool, alive);
        m_vm->Values.IsDeviceStatusValid = false;
        m_vm->Values.IsDeviceAlive = alive;
        m_vm->Values.InputGainPercent = 0.0;
        Make();
        // Run before and after a notification that leaves the status invalid. A QCOMPARE inside
        // the lambda returns from the lambda only, so a failure is recorded but the test goes on.
        const auto noValues = [this] {
            QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("\u2014"));
            QVERIFY(!Find<Dial>("gainDial")->ValueShown());
            for (const char* list : {"comboInputSel", "comboProgramMode", "comboTalkbackMode"}) {
                QCOMPARE(Find<QComboBox>(list)->currentIndex(), -1);
                QCOMPARE(Find<QComboBox>(list)->placeholderText(), QString("\u2014"));
            }
            QVERIFY(!Find<QWidget>("gridInput")->isEnabled());
        };
        noValues();
        // A notification (a liveness change, say) still brings no defaults.
        m_vm->Notify();
        noValues();
        Click(Find<QCheckBox>("programMutes"));
        TypeGain("5");
        // The controls must be dead to the operator too: the click and the typed 5 send nothing,
        // and the dash stays in the box.
        QCOMPARE(m_vm->TakeCalls(), Calls{});
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("\u2014"));
        // The first valid status shows everything.
        m_vm->Values.IsDeviceStatusValid = true;
        m_vm->Values.IsDeviceAlive = true;
        m_vm->Notify();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("-18.0"));
        QVERIFY(Find<Dial>("gainDial")->ValueShown());
        QCOMPARE(Find<QComboBox>("comboInputSel")->currentIndex(), 2);
        QCOMPARE(Find<QComboBox>("comboProgramMode")->currentIndex(), 0);
        QCOMPARE(Find<QComboBox>("comboTalkbackMode")->currentIndex(), 0);
        QVERIFY(Find<QWidget>("gridInput")->isEnabled());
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
        // Many values change in one update, and the change signal of a control could come back as
        // a call. The empty list at the end requires that a write from the view model be told
        // apart from an operator's action.
        m_vm->Notify();
        // 75 % is 27 of the 36 dB above -18, so 9.0, and the dial stands at 45 + 2.7 x 75 = 247.5.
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
        // Invalid has no entry, so the lists keep Line at 2 and the first mode at 0 instead of
        // going blank.
        QCOMPARE(Find<QComboBox>("comboInputSel")->currentIndex(), 2);
        QCOMPARE(Find<QComboBox>("comboProgramMode")->currentIndex(), 0);
        // Still cached as shown: choosing another entry and back sends both.
        ChooseInPopup(Find<QComboBox>("comboInputSel"), -1);
        ChooseInPopup(Find<QComboBox>("comboInputSel"), 1);
        QCOMPARE(m_vm->TakeCalls(), (Calls{{"SetInputType", int(EInputType::Mic)},
                                           {"SetInputType", int(EInputType::Line)}}));
    }

    void operatorChoicesAreSentOnce_data() {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("value");
        // Steps are counted from the entry a fresh view model shows: Line is at 2, so -1 gives Mic
        // at 1, and the mode lists start at 0, so 3 gives Cough at 3.
        QTest::newRow("input type")
            << "comboInputSel" << -1 << "SetInputType" << int(EInputType::Mic);
        QTest::newRow("program mode")
            << "comboProgramMode" << 1 << "SetProgramButtonMode" << int(EButtonMode::Momentary);
        QTest::newRow("talkback mode")
            << "comboTalkbackMode" << 3 << "SetTalkbackButtonMode" << int(EButtonMode::Cough);
    }
    void operatorChoicesAreSentOnce() {
        QFETCH(QString, combo);
        QFETCH(int, steps);
        QFETCH(QString, call);
        QFETCH(int, value);
        Make();
        QApplication::setActiveWindow(m_panel.get());
        auto* box = Find<QComboBox>(qPrintable(combo));
        const int chosen = box->currentIndex() + steps;
        ChooseInPopup(box, steps);
        QCOMPARE(box->currentIndex(), chosen);
        QCOMPARE(m_vm->TakeCalls(), (Calls{{call, value}}));
        // The entry already shown, picked again, sends nothing.
        ChooseInPopup(box, 0);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
        // The unit confirms: nothing is written back or sent.
        if (combo == "comboInputSel") m_vm->Values.InputType = EInputType(value);
        if (combo == "comboProgramMode") m_vm->Values.ProgramButtonMode = EButtonMode(value);
        if (combo == "comboTalkbackMode") m_vm->Values.TalkbackButtonMode = EButtonMode(value);
        m_vm->Notify();
        QCOMPARE(box->currentIndex(), chosen);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void steppingAClosedListOnlyOpensIt_data() {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<int>("key");
        QTest::newRow("talkback, down") << "comboTalkbackMode" << int(Qt::Key_Down);
        QTest::newRow("program, up") << "comboProgramMode" << int(Qt::Key_Up);
        QTest::newRow("input, page down") << "comboInputSel" << int(Qt::Key_PageDown);
        QTest::newRow("talkback, end") << "comboTalkbackMode" << int(Qt::Key_End);
        QTest::newRow("talkback, typed") << "comboTalkbackMode" << int(Qt::Key_A);
    }
    void steppingAClosedListOnlyOpensIt() {
        QFETCH(QString, combo);
        QFETCH(int, key);
        Make();
        QApplication::setActiveWindow(m_panel.get());
        auto* list = Find<QComboBox>(qPrintable(combo));
        list->setFocus();
        // Four presses on the focused list: none of the entries passed is sent.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(list, Qt::Key(key));
            // Escape closes the popup that the key opened, without choosing. If the key stepped
            // the closed list instead, the entries passed on the way could go to the unit as real
            // changes of mode.
            QTest::keyClick(list->view(), Qt::Key_Escape);
        }
        QCOMPARE(list->currentIndex(), combo == "comboInputSel" ? 2 : 0);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
        if (key == Qt::Key_A) return;
        QTest::keyClick(list, Qt::Key(key));
        QVERIFY(list->view()->isVisible());
        QTest::keyClick(list->view(), Qt::Key_Escape);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void theWheelOverAListScrollsThePage_data() {
        QTest::addColumn<bool>("focused");
        QTest::newRow("unfocused") << false;
        QTest::newRow("focused") << true;
    }
    void theWheelOverAListScrollsThePage() {
        QFETCH(bool, focused);
        QScrollArea page;
        page.resize(480, 200);
        m_panel = std::make_unique<KelmPanel>(m_vm, &m_main);
        // setWidget() makes the page the owner while m_panel holds the panel too. The guard below
        // is declared after the page and so runs before the page's destructor, which leaves
        // m_panel as the only owner on each way out.
        page.setWidget(m_panel.get());
        // The page must not delete the panel, whatever the outcome.
        const auto release = qScopeGuard([&] { page.takeWidget(); });
        page.show();
        QApplication::setActiveWindow(&page);
        auto* combo = Find<QComboBox>("comboTalkbackMode");
        page.ensureWidgetVisible(combo);
        page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum() / 2);
        const int scrolled = page.verticalScrollBar()->value();
        if (focused) combo->setFocus();
        const QPointF at(combo->width() / 2.0, combo->height() / 2.0);
        // One notch down. A list that took it would step from 0 to 1; left alone, the event
        // reaches the page, whose scroll value grows.
        QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // As the window system delivers it: spontaneous, offered to the parents in turn.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(combo, &wheel);
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
        QVERIFY(page.verticalScrollBar()->value() > scrolled);
    }

    void controlEventsBeforeLoadingSendNothing() {
        // The panel is built but not shown, so it has not subscribed and its handlers must ignore
        // all of this. Even the info and close buttons, which send nothing to the unit, do nothing
        // until it is loaded.
        Make(false);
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
        // A control that is written again loses its marker. The text, the check box and the brush
        // all differ from the view model by now, so the panel must compare with the last values it
        // was given, not with what the controls show.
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

    // Each notification names the part of the state that changed, and only
    // that part's controls are written: a meter that moves on every status
    // does not re-apply the settings.
    void aNotificationTouchesOnlyItsPart_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("tallies");
        QTest::addColumn<bool>("meter");
        QTest::newRow("meter") << "meter" << false << false << true;
        QTest::newRow("button states") << "buttons" << false << true << false;
        QTest::newRow("settings") << "settings" << true << false << false;
        QTest::newRow("liveness: all") << "alive" << true << true << true;
        QTest::newRow("everything") << "" << true << true << true;
        QTest::newRow("confirmation") << "confirmation" << false << false << false;
    }
    void aNotificationTouchesOnlyItsPart() {
        QFETCH(QString, name);
        QFETCH(bool, settings);
        QFETCH(bool, tallies);
        QFETCH(bool, meter);
        Make();
        auto* input = Find<QComboBox>("comboInputSel");
        auto* gain = Find<QLineEdit>("gainText");
        QCOMPARE(input->currentIndex(), 2);
        QCOMPARE(gain->text(), QString("0.0"));
        m_vm->Values.InputType = EInputType::Mic;
        m_vm->Values.InputGainPercent = 100.0;
        m_vm->Values.ManualInputControlEnabled = true;
        m_vm->Values.ProgramButtonMode = EButtonMode::Cough;
        m_vm->Values.TalkbackMutesPgm = true;
        m_vm->Values.FeedbackPotLimited = true;
        m_vm->Values.TalkbackState = true;
        m_vm->Values.MeterLevel = 250433;
        m_vm->Notify(name);
        QCOMPARE(input->currentIndex(), settings ? 1 : 2);
        QCOMPARE(gain->text(), settings ? QString("18.0") : QString("0.0"));
        QCOMPARE(Find<QCheckBox>("manualInputControl")->isChecked(), settings);
        QCOMPARE(Find<QComboBox>("comboProgramMode")->currentIndex(), settings ? 3 : 0);
        QCOMPARE(Find<QCheckBox>("talkbackMutes")->isChecked(), settings);
        QCOMPARE(Find<QCheckBox>("switchFeedback")->isChecked(), settings);
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledTalkback")),
                 Resource(tallies ? "brushLedYellowOn" : "brushLedYellowOff"));
        QCOMPARE(MeterFill(0),
                 Resource(meter ? "brushLedGreenOn" : "brushLedGreenOff"));
        // Showing the unit's state sends nothing back.
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void aStatusRepaintsOnlyWhatChanged() {
        Make();
        QApplication::setActiveWindow(m_panel.get());
        QCoreApplication::processEvents();
        // Counts the paints of every widget of the panel.
        struct PaintCounter : QObject {
            QHash<QObject*, int> paints;
            QHash<QObject*, QRegion> regions;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() != QEvent::Paint) return false;
                ++paints[watched];
                regions[watched] += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
            void clear() {
                paints.clear();
                regions.clear();
            }
        } counter;
        m_panel->installEventFilter(&counter);
        for (QWidget* w : m_panel->findChildren<QWidget*>()) w->installEventFilter(&counter);
        auto* meter = Find<QWidget>("meter");
        auto& frames = KelmControl::View::LedFrameClock::Instance();
        // Every frame has been painted once the clock has stopped.
        const auto painted = [&frames] {
            QTRY_VERIFY(!frames.IsRunning());
            QCoreApplication::processEvents();
        };
        for (int i = 0; i < 3; ++i) m_vm->Notify();
        painted();
        QCOMPARE(counter.paints.size(), 0);
        m_vm->Values.MeterLevel = 250433;
        m_vm->Notify();
        painted();
        // The LED that lit, alone: the meter paints the surface behind it,
        // so nothing beneath it is painted either.
        QVERIFY(counter.paints.value(meter) > 0);
        QCOMPARE(counter.paints.size(), 1);
        QCOMPARE(counter.regions.value(meter), QRegion(Meter().LedRect(0)));
        // A meter that moves inside one LED step paints nothing, and needs no frame.
        counter.clear();
        m_vm->Values.MeterLevel = 499000;
        m_vm->Notify("meter");
        QVERIFY(!frames.IsRunning());
        painted();
        QCOMPARE(counter.paints.size(), 0);
        // Two steps at once: the two LEDs that changed, in one paint.
        m_vm->Values.MeterLevel = 996988;
        m_vm->Notify("meter");
        painted();
        QCOMPARE(counter.paints.size(), 1);
        QCOMPARE(counter.paints.value(meter), 1);
        QCOMPARE(counter.regions.value(meter), QRegion(Meter().LedRect(1) | Meter().LedRect(2)));
    }

    // Statuses faster than frames: each shows in the LED's state at once, and
    // the LEDs are painted once a frame with what they show then.
    void ledsArePaintedOnceAFrame() {
        Make();
        QApplication::setActiveWindow(m_panel.get());
        auto& frames = KelmControl::View::LedFrameClock::Instance();
        QTRY_VERIFY(!frames.IsRunning());
        QCoreApplication::processEvents();
        auto* led = Find<QWidget>("meter");
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint) ++paints;
                return false;
            }
        } counter;
        led->installEventFilter(&counter);
        // Lit and dark again within one frame: nothing to paint.
        for (int i = 0; i < 50; ++i) {
            m_vm->Values.MeterLevel = i % 2 ? 0 : 250433;
            m_vm->Notify("meter");
            QCOMPARE(MeterFill(0), Resource(i % 2 ? "brushLedGreenOff" : "brushLedGreenOn"));
        }
        QVERIFY(frames.IsRunning());
        QTRY_VERIFY(!frames.IsRunning());
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 0);
        // Lit at the end of the frame: painted once, lit.
        for (int i = 0; i < 51; ++i) {
            m_vm->Values.MeterLevel = i % 2 ? 0 : 250433;
            m_vm->Notify("meter");
        }
        QTRY_VERIFY(!frames.IsRunning());
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 1);
        const QImage image = led->grab(Meter().LedRect(0)).toImage();
        QVERIFY(image.pixelColor(image.rect().center() + QPoint(2, 3)).green() > 150);
        led->removeEventFilter(&counter);
    }

    void aMeterOutOfViewShowsItsLevelWhenScrolledIn() {
        QScrollArea area;
        area.setWidgetResizable(true);
        Make(false);
        area.setWidget(m_panel.release());
        auto* panel = static_cast<KelmPanel*>(area.widget());
        area.resize(panel->sizeHint().width() + 40, 60);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        auto* led = panel->findChild<QWidget*>("meter");
        const QRect lowest = InputMeter::Of(led)->LedRect(0);
        // What the window shows, read from its backing store, not painted afresh.
        const auto shown = [&] {
            const QImage image =
                QGuiApplication::primaryScreen()->grabWindow(area.winId()).toImage();
            const QPoint centre = led->mapTo(&area, lowest.center() + QPoint(2, 3));
            return image.pixelColor(centre * image.devicePixelRatio());
        };
        m_vm->Values.MeterLevel = 250433;
        m_vm->Notify();
        QCoreApplication::processEvents();
        area.ensureWidgetVisible(led);
        QCoreApplication::processEvents();
        QVERIFY2(shown().green() > 150, qPrintable(shown().name()));
        // In view, a change shows at the next frame.
        m_vm->Values.MeterLevel = 0;
        m_vm->Notify();
        QTRY_VERIFY2(shown().green() < 120, qPrintable(shown().name()));
        m_panel.reset(static_cast<KelmPanel*>(area.takeWidget()));
    }

    void aNamedNotificationChangesNoControl() {
        Make();
        m_vm->Values.InputGainPercent = 100.0;
        m_vm->Values.Name = "Renamed";
        m_vm->Values.IsDeviceAlive = false;
        // A named notification refreshes only what belongs to the name. "info" therefore leaves
        // the gain, the name in the header and the liveness as they were, though all three have
        // changed in the values.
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
        // The percentage is (dB + 18) / 36 x 100: 5 gives 63.89, and -3.25 gives 40.97 and is
        // shown as -3.3. Rows with sent false do not use the percent column.
        QTest::newRow("5") << "5" << true << true << 63.888888888888886 << "5.0";
        QTest::newRow("5 on leaving") << "5" << false << true << 63.888888888888886 << "5.0";
        QTest::newRow("18") << "18" << true << true << 100.0 << "18.0";
        QTest::newRow("-18") << "-18" << true << true << 0.0 << "-18.0";
        QTest::newRow("-3.25") << "-3.25" << true << true << 40.972222222222221 << "-3.3";
        // Out of range is refused, not clamped: 18.05 and -18.5 send nothing, and the box goes
        // back to 0.0.
        QTest::newRow("18.05") << "18.05" << true << false << 0.0 << "0.0";
        QTest::newRow("-18.5") << "-18.5" << true << false << 0.0 << "0.0";
        QTest::newRow("letters") << "loud" << true << false << 0.0 << "0.0";
        QTest::newRow("empty") << "" << true << false << 0.0 << "0.0";
        QTest::newRow("empty on leaving") << "" << false << false << 0.0 << "0.0";
        // 0.0 works out to exactly the 50 % already shown, so there is nothing to send.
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
            // The dial follows the typed value at once, before the unit has reported anything: 5
            // dB, or 63.89 %, is 217.5 degrees. When nothing is sent it stays at the 180 that
            // belongs to the 50 % from init().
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
        // The box already shows 5.0, but that stands for 63.846 %, while the typed 5.0 stands for
        // 63.889 %. The values are compared and not the texts, so this is sent.
        TypeGain("5.0");
        const Calls calls = m_vm->TakeCalls();
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(calls[0].Value.toDouble(), 63.888888888888886);
    }

    void typedGainFollowsTheLocale() {
        // Set before Make(), so that the panel formats and reads with a comma from the start;
        // cleanup() puts the English locale back.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Make();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("0,0"));
        TypeGain("4,5");
        const Calls calls = m_vm->TakeCalls();
        QCOMPARE(calls.size(), std::size_t(1));
        // 4.5 dB is 22.5 above -18, and 22.5 / 36 is 62.5 %.
        QCOMPARE(calls[0].Value.toDouble(), 62.5);
        m_vm->Values.InputGainPercent = 62.5;
        m_vm->Values.InputGainPercent = 40.0;
        m_vm->Notify();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("-3,6"));
    }

    // What the box shows is no change: leaving it must not resend a figure
    // the unit may since have left. Enter still sends (the operator asked).
    void leavingTheBoxWithTheShownFigureSendsNothing_data() {
        QTest::addColumn<int>("reason");
        QTest::newRow("Tab") << int(Qt::TabFocusReason);
        QTest::newRow("Shift+Tab") << int(Qt::BacktabFocusReason);
        QTest::newRow("shortcut") << int(Qt::ShortcutFocusReason);
        QTest::newRow("other") << int(Qt::OtherFocusReason);
    }
    void leavingTheBoxWithTheShownFigureSendsNothing() {
        QFETCH(int, reason);
        // Read back from raw 163: 5.0 shown, not exactly the percent 5.0 means.
        m_vm->Values.InputGainPercent = RAW_163_PERCENT;
        Make();
        auto* box = Find<QLineEdit>("gainText");
        QCOMPARE(box->text(), QString("5.0"));
        box->setFocus();
        QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
        QCoreApplication::sendEvent(box, &out);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
        // Typed back to what is shown: still no change.
        box->setText("7");
        box->setText("5.0");
        QCoreApplication::sendEvent(box, &out);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void escapeTakesBackTheTypedGain() {
        Make();
        auto* box = Find<QLineEdit>("gainText");
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, "6");
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &escape);
        QVERIFY2(escape.isAccepted(), "a typed figure taken back is Escape's whole work");
        QCOMPARE(box->text(), QString("0.0"));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box, &out);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
        QCOMPARE(Find<Dial>("gainDial")->Value(), 180.0);
    }

    // The box keeps its focus while the window is inactive or a popup (its
    // own menu) is open: that is not leaving it, and a window that closes so
    // takes nothing typed to the unit.
    void aWindowOrPopupTakingTheFocusIsNotLeaving_data() {
        QTest::addColumn<int>("reason");
        QTest::newRow("window deactivated") << int(Qt::ActiveWindowFocusReason);
        QTest::newRow("popup") << int(Qt::PopupFocusReason);
    }
    void aWindowOrPopupTakingTheFocusIsNotLeaving() {
        QFETCH(int, reason);
        Make();
        TypeGain("6", false);
        m_vm->TakeCalls();
        auto* box = Find<QLineEdit>("gainText");
        box->setText("9");
        QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
        QCoreApplication::sendEvent(box, &out);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
        QCOMPARE(box->text(), QString("9"));
    }

    void aPressOnCloseDropsTheTypedGain() {
        Make();
        auto* box = Find<QLineEdit>("gainText");
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, "6");
        auto* close = Find<QToolButton>("buttonClose");
        QTest::mousePress(close, Qt::LeftButton);
        QCOMPARE(box->text(), QString("0.0"));
        // Let go elsewhere: no close, and nothing typed is left to send.
        QTest::mouseRelease(close, Qt::LeftButton, {}, QPoint(-50, -50));
        QCOMPARE(m_main.Removed.size(), std::size_t(0));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box, &out);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void aFailedGainSendRestoresTheFigure() {
        Make();
        m_vm->Fail = true;
        TypeGain("5");
        QCOMPARE(m_vm->TakeCalls().size(), std::size_t(1));
        // The failed send takes nothing back here: the box keeps 5.0 and the dial 217.5 degrees,
        // just as after a send that succeeds.
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("5.0"));
        QCOMPARE(Find<Dial>("gainDial")->Value(), 45.0 + 270.0 * 63.888888888888886 / 100.0);
    }

    void aFailureAfterThePanelIsGoneIsHarmless() {
        Make();
        Gate gate;
        // The gate holds both sends open, so they are still running when the panel is destroyed.
        // Finished goes from 0 to 2 once it opens: the sends have to run to their end, and fail,
        // without touching the panel that started them.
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
        // Each send fails, yet the next control must still work, so all three calls arrive. The
        // talkback button is only pressed when the calls are taken, which is why just its state
        // true is listed; the release comes afterwards.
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
        // Straight up is 90 degrees: (90 - 45) / 270 is a sixth of the scale, or 16.67 %, which is
        // 6 dB above -18.
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("-12.0"));
        // A status arriving during the drag rewrites the text, not the dial.
        m_vm->Values.InputGainPercent = 20.0;
        m_vm->Notify();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("-10.8"));
        // The operator holds the knob, and the dial refuses a value set during a drag. The text
        // has no such hold and shows the reported 20 % as -10.8.
        QCOMPARE(dial->Value(), 90.0);
        QTest::mouseMove(knob, QPoint(knob->width() - 2, centre.y()));  // right: 180
        QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(knob->width() - 2, centre.y()));
        const Calls calls = m_vm->TakeCalls();
        // Two calls for the two positions reached. Neither the status during the drag nor the
        // release at the same point adds one.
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
        const char* colours[] = {"Green", "Green", "Yellow", "Red"};
        for (int i = 0; i < 4; ++i) {
            const QByteArray key = QByteArray("brushLed") + colours[i] + (lit[i] ? "On" : "Off");
            QCOMPARE(MeterFill(i), Resource(key.constData()));
        }
    }

    // The LEDs a step leaves as they were are not painted again.
    void unchangedLedsAreNotRepainted() {
        Make();
        QApplication::setActiveWindow(m_panel.get());
        auto& frames = KelmControl::View::LedFrameClock::Instance();
        const auto painted = [&frames] {
            QTRY_VERIFY(!frames.IsRunning());
            QCoreApplication::processEvents();
        };
        m_vm->Values.MeterLevel = 250433;
        m_vm->Notify();
        painted();
        auto* meter = Find<QWidget>("meter");
        struct RegionCounter : QObject {
            QRegion painted;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } counter;
        meter->installEventFilter(&counter);
        m_vm->Values.MeterLevel = 499678;
        m_vm->Notify();
        painted();
        QCOMPARE(counter.painted, QRegion(Meter().LedRect(1)));
        QCOMPARE(MeterFill(0), Resource("brushLedGreenOn"));
        QCOMPARE(MeterFill(1), Resource("brushLedGreenOn"));
        counter.painted = QRegion();
        m_vm->Values.MeterLevel = 0;
        m_vm->Notify();
        painted();
        // The two that went dark, with the surface between them.
        QCOMPARE(counter.painted, QRegion(Meter().LedRect(0) | Meter().LedRect(1)));
        QVERIFY(!counter.painted.intersects(Meter().LedRect(2)));
        QCOMPARE(MeterFill(0), Resource("brushLedGreenOff"));
        QCOMPARE(MeterFill(3), Resource("brushLedRedOff"));
        meter->removeEventFilter(&counter);
    }

    void aUnitThatDoesNotAnswerLooksAndActsDead() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_vm->Values.MeterLevel = 3000000;
        m_vm->Values.ProgramState = true;
        m_vm->Values.TalkbackState = true;
        m_vm->Values.LastStatusTime = QDateTime(QDate(2026, 12, 23), QTime(14, 2, 37));
        Make();
        QApplication::setActiveWindow(m_panel.get());
        QCOMPARE(MeterFill(3), Resource("brushLedRedOn"));
        for (const char* part : {"gridInput", "buttons"}) QVERIFY2(Darkest(part) < 100, part);
        // A gain typed but not taken when the unit goes: dropped, not sent.
        auto* box = Find<QLineEdit>("gainText");
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, "7");
        m_vm->Values.IsDeviceAlive = false;
        m_vm->Notify();
        QCOMPARE(NameColour(), Resource("brushDead").color());
        QVERIFY(!Find<QLabel>("textWarningIcon")->isHidden());
        QVERIFY(!Find<QLabel>("textAliveState")->isHidden());
        QCOMPARE(Find<QLabel>("textAliveState")->text(), QString("Not answering since 14:02:37"));
        QCOMPARE(box->text(), QString("0,0"));
        // The meter and the tallies are dark, the controls dimmed; header and info are not.
        for (int led = 0; led < 4; ++led) QVERIFY(MeterFill(led).color().value() < 100);
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledProgram")), Resource("brushLedRedOff"));
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledTalkback")), Resource("brushLedYellowOff"));
        for (const char* part : {"gridInput", "gridDeviceSettings", "buttons"})
            QVERIFY2(!Find<QWidget>(part)->isEnabled(), part);
        for (const char* part : {"gridInput", "buttons"}) QVERIFY2(Darkest(part) > 140, part);
        for (const char* part : {"header", "gridDeviceInfo", "buttonClose", "butInfo"})
            QVERIFY(Find<QWidget>(part)->isEnabled());
        QVERIFY(Darkest("header") < 100);
        // Nothing the operator does goes out.
        Click(Find<QCheckBox>("talkbackMutes"));
        QTest::mouseClick(Find<MultimodeButton>("butProgram")->findChild<QPushButton*>(),
                          Qt::LeftButton);
        TypeGain("5");
        QCOMPARE(m_vm->TakeCalls(), Calls{});
        QCOMPARE(box->text(), QString("0,0"));
        // Back: the values shown again, the controls live.
        m_vm->Values.IsDeviceAlive = true;
        m_vm->Notify();
        QCOMPARE(NameColour(), Resource("brushAlive").color());
        QVERIFY(Find<QLabel>("textWarningIcon")->isHidden());
        QVERIFY(Find<QLabel>("textAliveState")->isHidden());
        QVERIFY(Find<QWidget>("gridInput")->isEnabled());
        for (const char* part : {"gridInput", "buttons"}) QVERIFY2(Darkest(part) < 100, part);
        QCOMPARE(MeterFill(3), Resource("brushLedRedOn"));
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledProgram")), Resource("brushLedRedOn"));
        Click(Find<QCheckBox>("talkbackMutes"));
        QCOMPARE(m_vm->TakeCalls(), (Calls{{"SetTalkbackMutesPgm", true}}));
    }

    void theNotAnsweringTimeFollowsTheLocale_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates)
                               << "Not answering since 2:02:37\u202fPM";
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany)
                               << "Not answering since 14:02:37";
        QTest::newRow("C") << QLocale::c() << "Not answering since 14:02:37";
    }
    void theNotAnsweringTimeFollowsTheLocale() {
        QFETCH(QLocale, locale);
        QFETCH(QString, shown);
        QLocale::setDefault(locale);
        m_vm->Values.IsDeviceAlive = false;
        m_vm->Values.LastStatusTime = QDateTime(QDate(2026, 12, 23), QTime(14, 2, 37));
        Make();
        QString text = Find<QLabel>("textAliveState")->text();
        // Locales differ in the space before the day period.
        text.replace(QChar(' '), QChar(0x202f));
        // Both texts have their plain spaces replaced by U+202F, so the comparison no longer
        // depends on which of the two stands before PM.
        shown.replace(QChar(' '), QChar(0x202f));
        QCOMPARE(text, shown);
        QVERIFY(Find<QLabel>("textWarningIcon")->toolTip().contains("Not answering since"));
    }

    void theFullUpdateRewritesTheLooksOnlyWhenTheyChange() {
        Make();
        auto* name = Find<QLabel>("textDeviceName");
        OpenInfo();
        auto* firstValue = Find<QWidget>("tableDeviceInfo")->findChildren<QLabel*>().at(1);
        QCOMPARE(firstValue->text(), QString("10.77.0.21 : 41161"));
        // Marked behind the panel's back; an unchanged state must not touch them.
        QPalette marked = name->palette();
        marked.setColor(QPalette::WindowText, Qt::magenta);
        name->setPalette(marked);
        firstValue->setText("marked");
        m_vm->Values.FirmwareVersion = "2.5.0";
        m_vm->Notify();
        QCOMPARE(name->palette().color(QPalette::WindowText), QColor(Qt::magenta));
        QCOMPARE(firstValue->text(), QString("marked"));
        // A full update leaves the info alone, so the new firmware version is not there yet; it
        // takes Notify("info") to bring it.
        QCOMPARE(InfoValues().last(), QString("2.4.1"));
        // The info changes with "info" only, and then the changed row is rewritten.
        m_vm->Notify("info");
        QCOMPARE(InfoValues().last(), QString("2.5.0"));
        QCOMPARE(name->palette().color(QPalette::WindowText), QColor(Qt::magenta));
        m_vm->Values.IsDeviceAlive = false;
        m_vm->Notify();
        QCOMPARE(NameColour(), Resource("brushDead").color());
    }

    void theInfoRowsAreMadeWhenTheInfoOpens() {
        Make();
        auto* table = Find<QWidget>("tableDeviceInfo");
        QVERIFY(table->findChildren<QLabel*>().isEmpty());
        // Info that changes while the sub-panel is closed is shown when it opens.
        m_vm->Values.FirmwareVersion = "2.5.0";
        m_vm->Notify("info");
        QCOMPARE(InfoValues(), (QStringList{"10.77.0.21 : 41161", "239.254.50.123 : 6111",
                                            "kelm-21.local", "CMC-2", "2.5.0"}));
        // Closed again, then opened: the change made meanwhile is there too.
        Click(Find<QToolButton>("butInfo"));
        QVERIFY(Find<QWidget>("gridDeviceInfo")->isHidden());
        m_vm->Values.FirmwareVersion = "2.6.0";
        m_vm->Notify("info");
        QCOMPARE(InfoValues().last(), QString("2.6.0"));
        QVERIFY(Find<QLabel>("infoValue4")->isVisible());
        // A model the unit does not name is said to be unknown, not left blank.
        m_vm->Values.DeviceModel.clear();
        m_vm->Notify("info");
        QCOMPARE(InfoValues().at(3),
                 ResourceLoader::GetString(QStringLiteral("UnknownModelText")));
        QVERIFY(!InfoValues().at(3).isEmpty());
    }

    void networkTextsAreShownAsPlainText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // These texts would look different if they were read as rich text or laid out raw. Markup
        // and entities stay as they are, while characters that could reverse or break the line
        // come out as their code in angle brackets: U+202E, U+000A and U+0009.
        QTest::newRow("image") << "<img src='/dev/zero'>"
                               << "<img src='/dev/zero'>";
        QTest::newRow("heading") << "<h1 style='font-size:60px'>BIG</h1>"
                                 << "<h1 style='font-size:60px'>BIG</h1>";
        QTest::newRow("entity") << "Tom & Jerry &amp;"
                                << "Tom & Jerry &amp;";
        QTest::newRow("right-to-left override")
            << QString("Studio \u202E3 oiduts") << "Studio <U+202E>3 oiduts";
        QTest::newRow("line break") << "Booth\nModel\tfake"
                                    << "Booth<U+000A>Model<U+0009>fake";
    }
    void networkTextsAreShownAsPlainText() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        auto& v = m_vm->Values;
        v.Name = text;
        v.HostName = text;
        v.FirmwareVersion = text;
        v.DeviceModel = text;
        Make();
        auto* name = Find<QLabel>("textDeviceName");
        // Wide enough that none of the texts is elided, since a shortened one would not compare
        // equal.
        name->setFixedWidth(2000);
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(name->text(), shown);
        QCOMPARE(ShownToolTip(name), shown);
        // The info has its five rows still, each value as literal text.
        QCOMPARE(InfoValues(),
                 (QStringList{"10.77.0.21 : 41161", "239.254.50.123 : 6111", shown, shown, shown}));
        for (QLabel* label : Find<QWidget>("tableDeviceInfo")->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // The codes put in for control characters contain '<' themselves, so a label showing one
        // must be plain text as well, wherever in the panel it sits.
        for (QLabel* label : m_panel->findChildren<QLabel*>()) {
            if (label->text().contains('<')) QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        // Shown, rendered and laid out without the label reading anything.
        Click(Find<QToolButton>("butInfo"));
        QVERIFY(!m_panel->grab().isNull());
    }

    void aLongNameIsElidedAndThePanelKeepsItsWidth() {
        Make();
        // The width asked for is taken with the short name and must not grow with the long one,
        // which has 8 x 20 + 3 = 163 characters. The name is cut to the room there is instead.
        const int width = m_panel->sizeHint().width();
        const QString longName = QString("Commentary position ").repeated(8) + "end";
        m_vm->Values.Name = longName;
        m_vm->Notify();
        QCoreApplication::processEvents();
        QCOMPARE(m_panel->sizeHint().width(), width);
        m_panel->resize(m_panel->sizeHint());
        QCoreApplication::processEvents();
        auto* name = Find<QLabel>("textDeviceName");
        // The shown text is cut, ends in U+2026 and fits the label, while the tooltip keeps the
        // whole name.
        QVERIFY(name->text() != longName);
        QVERIFY(name->text().endsWith(QChar(0x2026)));
        QVERIFY(name->fontMetrics().horizontalAdvance(name->text()) <= name->width());
        QCOMPARE(ShownToolTip(name), longName);
        // A short name fits and is shown whole.
        m_vm->Values.Name = "Booth B";
        m_vm->Notify();
        QCOMPARE(name->text(), QString("Booth B"));
    }

    void closingSendsNothing_data() {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("hidden by the page") << false;
        QTest::newRow("deleted by the page") << true;
    }
    void closingSendsNothing() {
        QFETCH(bool, deleted);
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* other = new QLineEdit(&page);
        layout->addWidget(other);
        m_panel = std::make_unique<KelmPanel>(m_vm, &m_main);
        layout->addWidget(m_panel.get());
        // addWidget() gave the panel the page as its parent, while m_panel owns it too. Resetting
        // m_panel before the page is destroyed keeps it from being deleted twice. OnRemove refers
        // to locals of this test, so it must not stay behind in m_main.
        const auto release = qScopeGuard([&] {
            m_main.OnRemove = nullptr;
            m_panel.reset();
        });
        page.show();
        QApplication::setActiveWindow(&page);
        // The page takes the panel away when asked, as the main view model's list does.
        m_main.OnRemove = [&] {
            if (deleted) {
                // This runs inside the panel's own click handling, so the panel cannot be deleted
                // on the spot; deleteLater() puts that off until the handler has returned. m_panel
                // is empty from here on.
                m_panel.release()->deleteLater();
            } else {
                m_panel->hide();
            }
        };
        auto* box = Find<QLineEdit>("gainText");
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, "7");
        // Makes sure that there is a focus to lose; otherwise the test could pass without the step
        // it is about.
        QVERIFY(box->hasFocus());
        Click(Find<QToolButton>("buttonClose"));
        QCOMPARE(m_main.Removed.size(), std::size_t(1));
        // Moving the focus away would normally send the typed 7, as the row "5 on leaving" in
        // typedGain does.
        other->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void unconfirmedChangesAreMarked_data() {
        QTest::addColumn<quint32>("field");
        QTest::addColumn<QStringList>("controls");
        QTest::newRow("gain") << FieldBit(EPanelField::InputGain) << QStringList{"gainText"};
        QTest::newRow("input type")
            << FieldBit(EPanelField::InputType) << QStringList{"comboInputSel"};
        QTest::newRow("talkback mode")
            << FieldBit(EPanelField::TalkbackButtonMode) << QStringList{"comboTalkbackMode"};
        QTest::newRow("program mutes")
            << FieldBit(EPanelField::ProgramMutesTb) << QStringList{"programMutes"};
        QTest::newRow("talkback state")
            << FieldBit(EPanelField::TalkbackState) << QStringList{"butTalkback"};
        QTest::newRow("cue pot") << FieldBit(EPanelField::CuePotLimited)
                                 << QStringList{"switchCue"};
    }
    void unconfirmedChangesAreMarked() {
        QFETCH(quint32, field);
        QFETCH(QStringList, controls);
        Make();
        const auto outlines = [this] {
            int shown = 0;
            for (QWidget* w : m_panel->findChildren<QWidget*>()) {
                if (w->testAttribute(Qt::WA_TransparentForMouseEvents) &&
                    w->isVisibleTo(m_panel.get()))
                    ++shown;
            }
            return shown;
        };
        // An outline is recognised by letting the mouse through. Other widgets may do so as well,
        // so they are counted before the marks appear and only the difference is judged.
        const int before = outlines();
        QStringList tooltips;
        for (const QString& c : controls) tooltips << Find<QWidget>(qPrintable(c))->toolTip();
        // FieldBit() turns a field into its own bit, so one number can hold several unconfirmed
        // fields; each row here sets one.
        m_vm->Values.UnconfirmedFields = field;
        m_vm->Notify("confirmation");
        for (const QString& c : controls) {
            auto* control = Find<QWidget>(qPrintable(c));
            QCOMPARE(control->toolTip(), QString("Not confirmed by the unit"));
        }
        // For switchCue only the tooltip is checked; the other controls must each gain one visible
        // outline.
        if (controls.first() != "switchCue") QCOMPARE(outlines(), before + int(controls.size()));
        // A full update with the same fields leaves the marks; cleared, they go.
        m_vm->Notify();
        QCOMPARE(Find<QWidget>(qPrintable(controls.first()))->toolTip(),
                 QString("Not confirmed by the unit"));
        m_vm->Values.UnconfirmedFields = 0;
        m_vm->Notify("confirmation");
        for (int i = 0; i < controls.size(); ++i)
            QCOMPARE(Find<QWidget>(qPrintable(controls[i]))->toolTip(), tooltips[i]);
        QCOMPARE(outlines(), before);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    // A status showed a change nobody here sent: its control is marked, named
    // by who changed it when another process logged it, for its unit only.
    void changesMadeElsewhereAreMarked_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("controls");
        QTest::addColumn<QString>("was");
        QTest::newRow("input") << "input"
                               << "line" << QStringList{"comboInputSel"} << "Line";
        QTest::newRow("gain") << "gain-db"
                              << "-3.5" << QStringList{"gainText", "gainDial"} << "-3.5 dB";
        QTest::newRow("program mode")
            << "program-mode"
            << "always-on" << QStringList{"comboProgramMode"} << "Always on";
        QTest::newRow("talkback mutes") << "talkback-mutes-program"
                                        << "off" << QStringList{"talkbackMutes"} << "Off";
        QTest::newRow("talkback pressed") << "talkback"
                                          << "off" << QStringList{"butTalkback"} << "Off";
    }
    void changesMadeElsewhereAreMarked() {
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(QStringList, controls);
        QFETCH(QString, was);
        using KelmControl::Services::ChangeSource;
        using KelmControl::Services::OutsideChange;
        Make();
        KelmControl::Platform::Event<OutsideChange> changes;
        m_panel->FollowOutsideChanges(changes);
        QStringList tooltips;
        for (const QString& c : controls) tooltips << Find<QWidget>(qPrintable(c))->toolTip();
        const auto marks = [this] {
            return m_panel->findChildren<QWidget*>("changedElsewhereMark").size();
        };

        OutsideChange change;
        change.Seen.Time = QDateTime(QDate(2027, 1, 1), QTime(14, 3, 12, 400));
        change.Seen.UnitId = m_vm->Id() + "0";  // another unit: nothing
        change.Seen.Field = field;
        change.Seen.Before = before;
        change.Seen.After = "whatever";
        changes.Raise(nullptr, change);
        QCOMPARE(marks(), 0);

        change.Seen.UnitId = m_vm->Id();
        changes.Raise(nullptr, change);
        QCOMPARE(marks(), controls.size());
        const QString elsewhere = "Changed elsewhere at 14:03:12 (was " + was + ")";
        for (const QString& c : controls) {
            auto* control = Find<QWidget>(qPrintable(c));
            QCOMPARE(ShownToolTip(control), elsewhere);
            QCOMPARE(control->accessibleDescription(), elsewhere);
            QVERIFY(control->isVisible());
        }
        // Looked up again: kelmctl had logged it.
        KelmControl::Services::ChangeEntry logged = change.Seen;
        logged.Time = QDateTime(QDate(2027, 1, 1), QTime(14, 3, 11, 900));
        logged.Source.Kind = ChangeSource::EKind::Kelmctl;
        change.Logged = logged;
        changes.Raise(nullptr, change);
        QCOMPARE(marks(), controls.size());
        QCOMPARE(ShownToolTip(Find<QWidget>(qPrintable(controls.first()))),
                 QString("Changed by kelmctl at 14:03:11"));
        QCOMPARE(m_vm->TakeCalls(), Calls{});
        // Closing the panel ends the marks and its interest.
        m_panel.reset();
        QVERIFY(!changes.HasSubscribers());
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
        // Sets the one value under test to true and leaves the other four false, so that the
        // status agrees with the box just clicked.
        v.ProgramMutesTb = control == "programMutes";
        v.TalkbackMutesPgm = control == "talkbackMutes";
        v.ManualInputControlEnabled = control == "manualInputControl";
        v.FeedbackPotLimited = control == "switchFeedback";
        v.CuePotLimited = control == "switchCue";
        m_vm->Notify();
        QVERIFY(box->isChecked());
        Click(box);
        // The second click turns the box off and sends false. A panel that had lost track of the
        // state would send true again, or nothing.
        QCOMPARE(m_vm->TakeCalls(), (Calls{{call, false}}));
    }

    void potSwitchesFollowTheViewModel() {
        Make();
        Click(Find<QCheckBox>("switchCue"));
        QCOMPARE(m_vm->TakeCalls().size(), std::size_t(1));
        // The unit did not take it: the switch shows what the unit reports.
        m_vm->Notify();
        // The view model still says false, so the update takes the click back. That correction
        // must not be sent in its turn, or the panel would order the unit to do what it already
        // reports.
        QVERIFY(!Find<QCheckBox>("switchCue")->isChecked());
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void onScreenButtonsSendTheirState() {
        Make();
        auto* inner = Find<MultimodeButton>("butProgram")->findChild<QPushButton*>();
        QTest::mousePress(inner, Qt::LeftButton);
        // The press sends true and the release false, so the unit can tell how long the button is
        // held. A click in one go gives both calls in that order.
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

    // Each control as the operator works it, on a locked panel: nothing is
    // sent and every control still shows the unit's value.
    void theLockMakesEveryControlReadOnly_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("gain box") << "gainText";
        QTest::newRow("dial ring") << "gainDial";
        QTest::newRow("dial keys") << "gainDial keys";
        QTest::newRow("input") << "comboInputSel";
        QTest::newRow("program mode") << "comboProgramMode";
        QTest::newRow("talkback mode") << "comboTalkbackMode";
        QTest::newRow("input keys") << "comboInputSel keys";
        QTest::newRow("manual input control") << "manualInputControl";
        QTest::newRow("program mutes") << "programMutes";
        QTest::newRow("talkback mutes") << "talkbackMutes";
        QTest::newRow("feedback pot") << "switchFeedback";
        QTest::newRow("cue pot") << "switchCue";
        QTest::newRow("check box keys") << "programMutes keys";
    }
    void theLockMakesEveryControlReadOnly() {
        QFETCH(QString, control);
        Make();
        QApplication::setActiveWindow(m_panel.get());
        m_panel->SetLocked(true);
        const QString name = control.section(' ', 0, 0);
        const bool keys = control.endsWith(" keys");
        auto* widget = Find<QWidget>(qPrintable(name));
        if (name == "gainText") {
            auto* box = static_cast<QLineEdit*>(widget);
            box->setFocus();
            QTest::keyClicks(box, "6");
            QTest::keyClick(box, Qt::Key_Return);
            QCOMPARE(box->text(), QString("0.0"));
        } else if (name == "gainDial") {
            auto* knob = widget->findChild<QWidget*>("Knob");
            if (keys) {
                widget->setFocus();
                for (Qt::Key key : {Qt::Key_Up, Qt::Key_PageUp, Qt::Key_Down})
                    QTest::keyClick(widget, key);
            } else {
                QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(knob->width() / 2, 2));
                QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(knob->width() / 2, 2));
            }
            QCOMPARE(static_cast<Dial*>(widget)->Value(), 180.0);
        } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
            const int index = list->currentIndex();
            if (keys) {
                list->setFocus();
                QTest::keyClick(list, Qt::Key_Down);
                QTest::keyClick(list, Qt::Key_Space);
            } else {
                Click(list);
            }
            QVERIFY2(!list->view()->isVisible(), "a locked list does not open");
            QCOMPARE(list->currentIndex(), index);
        } else {
            auto* box = static_cast<QCheckBox*>(widget);
            if (keys) {
                box->setFocus();
                QTest::keyClick(box, Qt::Key_Space);
            } else {
                Click(box);
            }
            QVERIFY(!box->isChecked());
        }
        QCOMPARE(m_vm->TakeCalls(), Calls{});
        // The presses still work.
        auto* program = Find<MultimodeButton>("butProgram")->findChild<QPushButton*>();
        QTest::mouseClick(program, Qt::LeftButton);
        QCOMPARE(m_vm->TakeCalls(), (Calls{{"SetProgramState", true}, {"SetProgramState", false}}));
    }

    // Assistive technology acts on a control directly, past the pointer and
    // the keys: the panel takes the change back and sends nothing.
    void aChangeReachingALockedControlIsTakenBack() {
        Make();
        m_panel->SetLocked(true);
        auto* box = Find<QCheckBox>("switchFeedback");
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        QVERIFY(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!box->isChecked());
        auto* list = Find<QComboBox>("comboInputSel");
        list->setCurrentIndex(0);
        emit list->activated(0);
        QCOMPARE(list->currentIndex(), 2);
        Find<Dial>("gainDial")->SetScaledValue(12.0);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    // Over a locked control the pointer finds a padlock and a tooltip that
    // says why; over the presses, neither.
    void aLockedControlShowsALockOnHover() {
        Make();
        m_panel->SetLocked(true);
        auto* badge = Find<QWidget>("lockBadge");
        QVERIFY(badge->isHidden());
        auto* list = Find<QComboBox>("comboInputSel");
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(list, &enter);
        QVERIFY(badge->isVisible());
        // At the list's top right corner.
        const QRect over(badge->mapTo(m_panel.get(), QPoint()), badge->size());
        const QRect control(list->mapTo(m_panel.get(), QPoint()), list->size());
        QVERIFY(over.intersects(control));
        QVERIFY(over.right() >= control.right() - badge->width());
        const QPoint inside(4, 4);
        QHelpEvent help(QEvent::ToolTip, inside, list->mapToGlobal(inside));
        QCoreApplication::sendEvent(list, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), ResourceLoader::GetString("OnAirLockedControlTooltip"));
        QToolTip::hideText();
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(list, &leave);
        QVERIFY(badge->isHidden());
        auto* press = Find<MultimodeButton>("butTalkback");
        QCoreApplication::sendEvent(press, &enter);
        QVERIFY(badge->isHidden());
        // Unlocked, the list has its own tooltip again.
        m_panel->SetLocked(false);
        QCoreApplication::sendEvent(list, &enter);
        QVERIFY(badge->isHidden());
    }

    void theLockShowsAndGoes() {
        Make();
        auto* marker = Find<QWidget>("lockMarker");
        QVERIFY(marker->isHidden());
        auto* box = Find<QLineEdit>("gainText");
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, "6");
        // Locked while typing: the figure goes, and leaving the box sends nothing.
        m_panel->SetLocked(true);
        QVERIFY(m_panel->IsLocked());
        QVERIFY(marker->isVisible());
        QVERIFY(!marker->accessibleName().isEmpty());
        QCOMPARE(box->text(), QString("0.0"));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box, &out);
        QCOMPARE(m_vm->TakeCalls(), Calls{});
        // A status still shows while locked.
        m_vm->Values.InputGainPercent = 100.0;
        m_vm->Values.ProgramMutesTb = true;
        m_vm->Notify();
        QCOMPARE(box->text(), QString("18.0"));
        QVERIFY(Find<QCheckBox>("programMutes")->isChecked());
        m_panel->SetLocked(false);
        QVERIFY(marker->isHidden());
        Click(Find<QCheckBox>("programMutes"));
        QCOMPARE(m_vm->TakeCalls(), (Calls{{"SetProgramMutesTb", false}}));
    }

    void subPanels_data() {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("infoTip");
        QTest::addColumn<QString>("settingsTip");
        // clicks is a series of button presses, i for info and s for settings. The same button
        // twice returns to the input, while the other one replaces the open sub-panel directly. So
        // one of the three is shown at a time, and the tooltip offers to close it only on its own
        // button.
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
        // The columns hold resource keys, not texts. An unknown key could give an empty text on
        // both sides and still match, so this asks for a real caption.
        QVERIFY(!ResourceLoader::GetString(caption).isEmpty());
    }

    void closeButtonAsksToRemoveThePanel() {
        Make();
        const QString text = Find<QLineEdit>("gainText")->text();
        Click(Find<QToolButton>("buttonClose"));
        // Closing is only a request: the view model is handed to the main view model, and the
        // panel stays as it was until someone removes it. Nobody does here, so its text and its
        // sub-panel can still be checked.
        QCOMPARE(m_main.Removed.size(), std::size_t(1));
        QCOMPARE(m_main.Removed[0].get(), m_vm.get());
        QCOMPARE(Find<QLineEdit>("gainText")->text(), text);
        QCOMPARE(Shown(), QString("input"));
        QCOMPARE(m_vm->TakeCalls(), Calls{});
    }

    void unloadingUnsubscribesAndReloadingRewritesOnlyDifferences() {
        Make();
        // Hiding counts as unloading, so the change to 100 % announced next does not arrive and
        // the box keeps 0.0.
        m_panel->hide();
        QVERIFY(!m_vm->HasListeners());
        m_vm->Values.InputGainPercent = 100.0;
        m_vm->Notify();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("0.0"));
        LedPainter::SetFill(Find<QWidget>("ledProgram"), QBrush(Qt::magenta));
        m_panel->show();
        QVERIFY(m_vm->HasListeners());
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("18.0"));
        // The program state is the same as before the hiding, so its LED is not written when the
        // panel loads again and keeps the marker.
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledProgram")), QBrush(Qt::magenta));
        m_panel.reset();
        QVERIFY(!m_vm->HasListeners());
    }

    void aPanelFromMarkupAloneIsInert() {
        // Built with neither a view model nor a main view model, so the handlers have to cope with
        // having nobody to send to or to ask. The clicks must simply do nothing.
        KelmPanel panel;
        panel.show();
        Click(panel.findChild<QCheckBox*>("programMutes"));
        Click(panel.findChild<QToolButton*>("buttonClose"));
        QVERIFY(panel.findChild<Dial*>("gainDial"));
    }

    void aStatusThatTurnsInvalidShowsNoValuesAgain() {
        m_vm->Values.MeterLevel = 3000000;
        m_vm->Values.TalkbackState = true;
        Make();
        m_vm->Values.IsDeviceStatusValid = false;
        m_vm->Notify();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("\u2014"));
        QCOMPARE(Find<QComboBox>("comboTalkbackMode")->currentIndex(), -1);
        QCOMPARE(MeterFill(3), Resource("brushLedRedOff"));
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledTalkback")), Resource("brushLedYellowOff"));
        m_vm->Values.IsDeviceStatusValid = true;
        m_vm->Notify();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("0.0"));
        QCOMPARE(MeterFill(3), Resource("brushLedRedOn"));
        QCOMPARE(LedPainter::Fill(Find<QWidget>("ledTalkback")), Resource("brushLedYellowOn"));
    }

    void everyInteractiveElementHasAnAccessibleName() {
        Make();
        int checked = 0;
        for (QWidget* w : m_panel->findChildren<QWidget*>()) {
            if (!(w->focusPolicy() & Qt::TabFocus)) continue;
            // The lists' own popups are Qt's.
            bool inList = false;
            for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
                inList = inList || qobject_cast<QComboBox*>(p);
            if (inList) continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            // With several panels open, each name says which unit it is of.
            const QString name = a->text(QAccessible::Name);
            QVERIFY2(name.endsWith(", Studio 1") &&
                         !name.contains(QRegularExpression("^[\u2139\u2699\u2715],")),
                     qPrintable(w->objectName() + " has no name of its own and its unit's"));
            ++checked;
        }
        QVERIFY(checked >= 14);
        const auto name = [this](const char* part) {
            return QAccessible::queryAccessibleInterface(Find<QWidget>(part))
                ->text(QAccessible::Name);
        };
        QCOMPARE(name("gainText"), QString("Gain, Studio 1"));
        // A list is named after what it sets, not after its entry.
        QCOMPARE(name("comboInputSel"), QString("Input type, Studio 1"));
        QCOMPARE(name("comboTalkbackMode"), QString("Talkback button mode, Studio 1"));
        QCOMPARE(QAccessible::queryAccessibleInterface(Find<QWidget>("comboTalkbackMode"))
                     ->text(QAccessible::Value),
                 Find<QComboBox>("comboTalkbackMode")->currentText());
        QCOMPARE(QAccessible::queryAccessibleInterface(m_panel.get())->text(QAccessible::Name),
                 QString("Studio 1"));
        QCOMPARE(QAccessible::queryAccessibleInterface(m_panel.get())->role(),
                 QAccessible::Grouping);
        const auto labels = QAccessible::queryAccessibleInterface(Find<QWidget>("comboInputSel"))
                                ->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0].first->text(QAccessible::Name), QString("Input"));
        QCOMPARE(name("butInfo"), QString("Unit info, Studio 1"));
        QCOMPARE(name("buttonClose"), QString("Close this panel, Studio 1"));
        QCOMPARE(Find<QLabel>("labelGain")->buddy(), Find<QWidget>("gainText"));
        QCOMPARE(Find<QLabel>("labelInputSel")->buddy(), Find<QWidget>("comboInputSel"));
    }

    void theDialIsAnAccessibleValueInDecibels() {
        Make();
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(Find<Dial>("gainDial"));
        QCOMPARE(a->role(), QAccessible::Dial);
        QCOMPARE(a->text(QAccessible::Name), QString("Input gain, Studio 1"));
        QAccessibleValueInterface* value = a->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->currentValue().toDouble(), 0.0);
        QCOMPARE(value->minimumValue().toDouble(), -18.0);
        QCOMPARE(value->maximumValue().toDouble(), 18.0);
        QCOMPARE(value->minimumStepSize().toDouble(), 0.1);
        QCOMPARE(a->text(QAccessible::Value), QString("0.0 dB"));
        // The value is the figure the box shows, not the knob's angle: the
        // bridge has no value text, so the text is the part's text too.
        m_vm->Values.InputGainPercent = 120 * 100.0 / 255;
        m_vm->Notify();
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("-1.1"));
        QCOMPARE(value->currentValue().toDouble(), -1.1);
        QCOMPARE(a->text(QAccessible::Value), QString("-1.1 dB"));
        QVERIFY(a->textInterface());
        QCOMPARE(a->textInterface()->text(0, -1), QString("-1.1 dB"));
        // Set by assistive technology: sent like the operator's turn.
        value->setCurrentValue(5.0);
        const Calls calls = m_vm->TakeCalls();
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(calls[0].Name, QString("SetInputGainPercent"));
        QVERIFY(std::fabs(calls[0].Value.toDouble() - 63.888888888888886) < 1e-9);
        QCOMPARE(Find<QLineEdit>("gainText")->text(), QString("5.0"));
        value->setCurrentValue(40.0);
        QCOMPARE(value->currentValue().toDouble(), 18.0);
        // Without a status there is no value to read.
        m_vm->Values.IsDeviceStatusValid = false;
        m_vm->Notify();
        QVERIFY(!value->currentValue().isValid());
    }

    void theMeterAndTalliesReadAsTheirState() {
        Make();
        QAccessibleInterface* meter = QAccessible::queryAccessibleInterface(Find<QWidget>("meter"));
        QCOMPARE(meter->role(), QAccessible::ProgressBar);
        QCOMPARE(meter->text(QAccessible::Name), QString("Input level, Studio 1"));
        QCOMPARE(meter->text(QAccessible::Value), QString("Below \u221212 dB"));
        QCOMPARE(meter->textInterface()->text(0, -1), QString("Below \u221212 dB"));
        QAccessibleInterface* tally =
            QAccessible::queryAccessibleInterface(Find<QWidget>("ledTalkback"));
        // A role the bridge announces with a state: a check box nobody ticks.
        QCOMPARE(tally->role(), QAccessible::CheckBox);
        QCOMPARE(tally->text(QAccessible::Name), QString("Talkback off, Studio 1"));
        QVERIFY(tally->state().checkable);
        QVERIFY(tally->state().readOnly);
        QVERIFY(!tally->state().checked);
        m_vm->Values.MeterLevel = 600000;
        m_vm->Values.TalkbackState = true;
        m_vm->Values.ProgramState = true;
        m_vm->Notify();
        QCOMPARE(meter->text(QAccessible::Value), QString("Above \u22126 dB"));
        QCOMPARE(meter->valueInterface()->currentValue().toInt(), 2);
        QCOMPARE(tally->text(QAccessible::Name), QString("Talkback on, Studio 1"));
        QVERIFY(tally->state().checked);
        QCOMPARE(QAccessible::queryAccessibleInterface(Find<QWidget>("ledProgram"))
                     ->text(QAccessible::Name),
                 QString("Program on, Studio 1"));
        QVERIFY(
            QAccessible::queryAccessibleInterface(Find<QWidget>("ledProgram"))->state().checked);
    }

    void aLivenessChangeIsAnnounced() {
        // No platform bridge runs offscreen, so Qt drops the events: watch the announcements.
        QList<std::pair<QWidget*, QAccessible::Event>> announced;
        AccessibleParts::SetObserver([&](QWidget* w, QAccessible::Event type) {
            announced.push_back({w, type});
        });
        m_vm->Values.LastStatusTime = QDateTime(QDate(2026, 12, 23), QTime(14, 2, 37));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Make();
        QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(m_panel.get());
        QCOMPARE(panel->text(QAccessible::Description), QString("Answering"));
        announced.clear();
        m_vm->Values.IsDeviceAlive = false;
        m_vm->Notify();
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced[0].first, m_panel.get());
        QCOMPARE(announced[0].second, QAccessible::Alert);
        QCOMPARE(panel->text(QAccessible::Description), QString("Not answering since 14:02:37"));
        // A status that leaves the liveness as it is announces nothing.
        m_vm->Notify();
        QCOMPARE(announced.size(), 1);
        m_vm->Values.IsDeviceAlive = true;
        m_vm->Notify();
        // Three updates but two changes of liveness, hence two announcements in all.
        QCOMPARE(announced.size(), 2);
        QCOMPARE(panel->text(QAccessible::Description), QString("Answering"));
        // The observer is not tied to the panel and refers to the local list, so it is taken off
        // before the list goes.
        AccessibleParts::SetObserver(nullptr);
    }

    void modeIndexConversions() {
        // Entry i of the list is mode i + 1: 0 gives mode 1 and 5 gives mode 6. Both -1, no
        // choice, and 6, past the end, give Invalid.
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
        v.UnconfirmedFields =
            FieldBit(EPanelField::InputGain) | FieldBit(EPanelField::TalkbackButtonMode);
        m_vm->Notify("confirmation");
        save("panel-unconfirmed");
        v.UnconfirmedFields = 0;
        m_vm->Notify("confirmation");
        // Locked, with the pointer over the input list.
        m_panel->SetLocked(true);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(Find<QComboBox>("comboInputSel"), &enter);
        save("panel-locked");
        m_panel->SetLocked(false);
        v.IsDeviceAlive = false;
        v.LastStatusTime = QDateTime(QDate(2026, 12, 23), QTime(14, 2, 37));
        m_vm->Notify();
        save("panel-not-answering");
        v.IsDeviceStatusValid = false;
        v.LastStatusTime = QDateTime();
        layout->removeWidget(m_panel.get());
        m_panel = std::make_unique<KelmPanel>(m_vm, &m_main);
        layout->addWidget(m_panel.get());
        save("panel-waiting");
        layout->removeWidget(m_panel.get());
        m_panel.reset();
    }
};

QTEST_MAIN(tst_KelmPanel)
#include "tst_KelmPanel.moc"
