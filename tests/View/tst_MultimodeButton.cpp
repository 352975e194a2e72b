/*
 * Drives the multimode button with synthetic mouse, key and focus events and checks which states
 * it announces through Changed, and in what order. Make builds a shown button in a given mode and
 * state and points m_inner at the push button inside it, which receives the events. Tests that use
 * Make attach their spy afterwards, so set-up changes aren't counted, and States empties the spy
 * after reading it. Hold times come from a manual clock that is installed for the whole run.
 */
#include <QFocusEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "Platform/Clock.h"
#include "View/MultimodeButton.h"
#include "support/ManualClock.h"

using KelmControl::Testing::ManualClock;
using KelmControl::View::MultimodeButton;
using Mode = KelmControl::ViewModels::EButtonMode;

Q_DECLARE_METATYPE(Mode)

namespace {

// The states announced by Changed, in order; checks the sender of each.
QList<bool> States(QSignalSpy& spy, MultimodeButton* button) {
    QList<bool> states;
    for (const auto& args : spy) {
        if (args.at(0).value<MultimodeButton*>() != button) return {};
        states.push_back(args.at(1).toBool());
    }
    // Emptied so that the next call reports only what came since, which lets a test check press
    // and release apart.
    spy.clear();
    return states;
}

}  // namespace

class tst_MultimodeButton : public QObject {
    Q_OBJECT

private:
    ManualClock m_clock{1000};
    std::unique_ptr<MultimodeButton> m_button;
    // Not owned: it is a child of m_button, valid only from Make until cleanup destroys that
    // button.
    QPushButton* m_inner = nullptr;

    MultimodeButton& Make(Mode mode, bool state) {
        m_button = std::make_unique<MultimodeButton>();
        // The mode goes first because setting it can change the state: a new button is Momentary
        // and off, and switching to Cough turns it on. SetState then puts in the state the row
        // wants, even one the mode wouldn't start with, such as AlwaysOn and off.
        m_button->SetMode(mode);
        m_button->SetState(state);
        m_button->resize(120, 40);
        m_button->show();
        m_inner = m_button->findChild<QPushButton*>("button");
        return *m_button;
    }

private slots:
    void initTestCase() { KelmControl::Platform::Clock::Install(&m_clock); }
    // The clock is a member of this object, so its pointer is replaced after the last test, when
    // cleanup has already destroyed the button.
    void cleanupTestCase() { KelmControl::Platform::Clock::Install(nullptr); }
    void cleanup() { m_button.reset(); }

    void startsMomentaryAndOff() {
        MultimodeButton button;
        QCOMPARE(button.Mode(), Mode::Momentary);
        QCOMPARE(button.State(), false);
        QVERIFY(button.findChild<QPushButton*>("button"));
    }

    // Each row gives the tick of the press, how long it is held, and the states announced on press
    // and on release; an empty list means none.
    void pressAndRelease_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("state");
        QTest::addColumn<quint32>("pressTick");
        QTest::addColumn<quint32>("held");
        QTest::addColumn<QList<bool>>("onPress");
        QTest::addColumn<QList<bool>>("onRelease");
        const QList<bool> none;
        QTest::newRow("momentary")
            << Mode::Momentary << false << 5u << 10u << QList{true} << QList{false};
        QTest::newRow("latching off")
            << Mode::Latching << false << 5u << 10u << QList{true} << none;
        QTest::newRow("latching on") << Mode::Latching << true << 5u << 10u << QList{false} << none;
        QTest::newRow("cough") << Mode::Cough << true << 5u << 10u << QList{false} << QList{true};
        QTest::newRow("always on") << Mode::AlwaysOn << true << 5u << 2000u << none << none;
        QTest::newRow("always on, forced off")
            << Mode::AlwaysOn << false << 5u << 10u << QList{true} << none;
        QTest::newRow("always off") << Mode::AlwaysOff << false << 5u << 2000u << none << none;
        QTest::newRow("always off, forced on")
            << Mode::AlwaysOff << true << 5u << 10u << QList{false} << none;
        QTest::newRow("invalid") << Mode::Invalid << true << 5u << 10u << none << none;
        // The Intelligent limit lies at 1000 ticks: pressed at 5 and released at 1004 the button
        // stays on, released at 1005 it goes off again.
        QTest::newRow("intelligent, short")
            << Mode::Intelligent << false << 5u << 999u << QList{true} << none;
        QTest::newRow("intelligent, held")
            << Mode::Intelligent << false << 5u << 1000u << QList{true} << QList{false};
        QTest::newRow("intelligent, long")
            << Mode::Intelligent << false << 5u << 60000u << QList{true} << QList{false};
        QTest::newRow("intelligent on, short")
            << Mode::Intelligent << true << 5u << 10u << QList{false} << none;
        // The press already turned it off, so even a long hold leaves nothing to announce on
        // release.
        QTest::newRow("intelligent on, held")
            << Mode::Intelligent << true << 5u << 1500u << QList{false} << none;
        // The tick count wraps during the hold: 0xFFFFFE00 is 512 short of the wrap, so 999 ticks
        // later it reads 487. Unsigned 32-bit subtraction still gives 999, where comparing the raw
        // ticks would go wrong.
        QTest::newRow("intelligent across wrap, short")
            << Mode::Intelligent << false << 0xFFFFFE00u << 999u << QList{true} << none;
        QTest::newRow("intelligent across wrap, held")
            << Mode::Intelligent << false << 0xFFFFFE00u << 1000u << QList{true} << QList{false};
    }
    void pressAndRelease() {
        QFETCH(Mode, mode);
        QFETCH(bool, state);
        QFETCH(quint32, pressTick);
        QFETCH(quint32, held);
        QFETCH(QList<bool>, onPress);
        QFETCH(QList<bool>, onRelease);
        MultimodeButton& button = Make(mode, state);
        QSignalSpy spy(&button, &MultimodeButton::Changed);
        m_clock.Set(pressTick);
        QTest::mousePress(m_inner, Qt::LeftButton);
        QCOMPARE(States(spy, &button), onPress);
        m_clock.Advance(held);
        QTest::mouseRelease(m_inner, Qt::LeftButton);
        QCOMPARE(States(spy, &button), onRelease);
        // The final state is the last one announced: on release if there was any, else on press,
        // else the starting state. A latching button that starts off announces nothing on release,
        // so the true from the press counts.
        QCOMPARE(button.State(), onRelease.isEmpty() ? (onPress.isEmpty() ? state : onPress.last())
                                                     : onRelease.last());
    }

    void latchingTogglesOnEveryPress() {
        MultimodeButton& button = Make(Mode::Latching, false);
        QSignalSpy spy(&button, &MultimodeButton::Changed);
        for (int i = 0; i < 3; ++i) QTest::mouseClick(m_inner, Qt::LeftButton);
        QCOMPARE(States(spy, &button), (QList<bool>{true, false, true}));
    }

    void keyboardPressesLikeThePointer() {
        MultimodeButton& button = Make(Mode::Momentary, false);
        QSignalSpy spy(&button, &MultimodeButton::Changed);
        QTest::keyPress(m_inner, Qt::Key_Space);
        QCOMPARE(States(spy, &button), QList<bool>{true});
        QTest::keyRelease(m_inner, Qt::Key_Space);
        QCOMPARE(States(spy, &button), QList<bool>{false});
    }

    void draggingOffAndBackAlternatesReleaseAndPress() {
        MultimodeButton& button = Make(Mode::Momentary, false);
        QSignalSpy spy(&button, &MultimodeButton::Changed);
        QTest::mousePress(m_inner, Qt::LeftButton);
        // This point is outside the button, which counts as a release though the mouse button is
        // still down; moving back to the centre counts as a new press.
        QTest::mouseMove(m_inner, QPoint(-50, -50));
        QTest::mouseMove(m_inner, m_inner->rect().center());
        QTest::mouseRelease(m_inner, Qt::LeftButton);
        QCOMPARE(States(spy, &button), (QList<bool>{true, false, true, false}));
    }

    void losingFocusWhileHeldReleases() {
        MultimodeButton& button = Make(Mode::Momentary, false);
        QSignalSpy spy(&button, &MultimodeButton::Changed);
        QTest::mousePress(m_inner, Qt::LeftButton);
        // Sent by hand, so the result doesn't depend on which window is active, and sendEvent
        // delivers it before returning.
        QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(m_inner, &focusOut);
        QVERIFY(!m_inner->isDown());
        QCOMPARE(States(spy, &button), (QList<bool>{true, false}));
        // The next press is a press again.
        QTest::mousePress(m_inner, Qt::LeftButton);
        QCOMPARE(States(spy, &button), QList<bool>{true});
    }

    // The rows fix what a mode change does to the state. Entering Momentary or AlwaysOff turns it
    // off, entering Cough or AlwaysOn turns it on, and Latching and Invalid keep it. Intelligent
    // keeps a latched state but drops one that came from AlwaysOn or Cough.
    void modeChange_data() {
        QTest::addColumn<Mode>("from");
        QTest::addColumn<bool>("state");
        QTest::addColumn<Mode>("to");
        QTest::addColumn<bool>("expected");
        QTest::newRow("always on to intelligent")
            << Mode::AlwaysOn << true << Mode::Intelligent << false;
        QTest::newRow("cough to intelligent") << Mode::Cough << true << Mode::Intelligent << false;
        QTest::newRow("latching on to intelligent")
            << Mode::Latching << true << Mode::Intelligent << true;
        QTest::newRow("latching off to intelligent")
            << Mode::Latching << false << Mode::Intelligent << false;
        QTest::newRow("latching on to momentary")
            << Mode::Latching << true << Mode::Momentary << false;
        QTest::newRow("always on to latching") << Mode::AlwaysOn << true << Mode::Latching << true;
        QTest::newRow("momentary to latching")
            << Mode::Momentary << false << Mode::Latching << false;
        QTest::newRow("momentary to cough") << Mode::Momentary << false << Mode::Cough << true;
        QTest::newRow("momentary to always on")
            << Mode::Momentary << false << Mode::AlwaysOn << true;
        QTest::newRow("always on to always off")
            << Mode::AlwaysOn << true << Mode::AlwaysOff << false;
        QTest::newRow("latching on to invalid") << Mode::Latching << true << Mode::Invalid << true;
        QTest::newRow("latching off to invalid")
            << Mode::Latching << false << Mode::Invalid << false;
        // Setting the same mode again is no change, so a state that entering the mode would reset
        // is kept: Cough stays off and Momentary stays on.
        QTest::newRow("cough to cough") << Mode::Cough << false << Mode::Cough << false;
        QTest::newRow("momentary to momentary")
            << Mode::Momentary << true << Mode::Momentary << true;
    }
    void modeChange() {
        QFETCH(Mode, from);
        QFETCH(bool, state);
        QFETCH(Mode, to);
        QFETCH(bool, expected);
        MultimodeButton& button = Make(from, state);
        QCOMPARE(button.State(), state);
        QSignalSpy spy(&button, &MultimodeButton::Changed);
        button.SetMode(to);
        QCOMPARE(button.Mode(), to);
        QCOMPARE(button.State(), expected);
        // One announcement if the state differs, none if not: Cough to Intelligent goes from true
        // to false and gives a list with just false.
        QCOMPARE(States(spy, &button), expected == state ? QList<bool>{} : QList<bool>{expected});
    }

    void enteringCoughTurnsOnAndAnnounces() {
        MultimodeButton button;
        QSignalSpy spy(&button, &MultimodeButton::Changed);
        button.SetMode(Mode::Cough);
        QCOMPARE(States(spy, &button), QList<bool>{true});
    }

    void stateFromCode() {
        MultimodeButton button;
        QSignalSpy spy(&button, &MultimodeButton::Changed);
        button.SetState(true);
        button.SetState(true);
        button.SetState(false);
        QCOMPARE(States(spy, &button), (QList<bool>{true, false}));
    }

    void coloursPaintBothGradients() {
        MultimodeButton button;
        button.resize(120, 40);
        auto* inner = button.findChild<QPushButton*>("button");
        const QColor light("#ff8040");
        const QColor dark("#401008");
        button.SetColorLight(light);
        button.SetColorDark(dark);
        QCOMPARE(button.ColorLight(), light);
        QCOMPARE(button.ColorDark(), dark);
        // Beside the caption, just inside the border: light above and dark
        // below while raised, the other way round while held.
        const auto near = [](const QColor& shown, const QColor& expected) {
            // The samples lie a little way into the gradient, so they needn't match exactly. Light
            // and dark are far enough apart, with red at 255 and 64, that a limit of 40 can't
            // confuse them.
            return std::abs(shown.red() - expected.red()) < 40 &&
                   std::abs(shown.green() - expected.green()) < 40 &&
                   std::abs(shown.blue() - expected.blue()) < 40;
        };
        const auto shades = [&] {
            // grab renders the widget without it being on screen. Row 3 and row height - 4 are
            // equally far from the top and bottom edges.
            const QImage image = inner->grab().toImage();
            return std::pair{image.pixelColor(8, 3), image.pixelColor(8, image.height() - 4)};
        };
        auto [top, bottom] = shades();
        QVERIFY2(near(top, light) && near(bottom, dark), qPrintable(top.name() + bottom.name()));
        inner->setDown(true);
        std::tie(top, bottom) = shades();
        QVERIFY2(near(top, dark) && near(bottom, light), qPrintable(top.name() + bottom.name()));
    }
};

QTEST_MAIN(tst_MultimodeButton)
#include "tst_MultimodeButton.moc"
