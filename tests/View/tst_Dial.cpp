#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "View/Dial.h"

using KelmControl::View::Dial;

namespace {

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

// Counts the dial's announcements and remembers the value each one carried.
struct Announcements {
    // The handler captures this, so the recorder must stay at one address. A QCOMPARE that fails
    // in here leaves only the handler: the test goes on, with that announcement absent from both
    // lists.
    explicit Announcements(Dial& dial) : m_dial(dial) {
        m_id = dial.PropertyChanged().Subscribe([this](void* sender, const auto& args) {
            QCOMPARE(sender, static_cast<void*>(&m_dial));
            names.push_back(args ? args->PropertyName : QString("<none>"));
            values.push_back(m_dial.Value());
        });
    }
    ~Announcements() { m_dial.PropertyChanged().Unsubscribe(m_id); }
    Dial& m_dial;
    KelmControl::Platform::SubscriptionId m_id;
    QStringList names;
    QList<double> values;
};

// A point on the knob at a scale angle (0 = left, clockwise).
QPoint AtAngle(const QWidget* knob, double angle) {
    // At 200 pixels wide the radius is 80, and angle 90 gives (100, 20), straight above. Rounding
    // to whole pixels bends other angles a little: 60 gives (60, 31), which reads back as about
    // 59.9, so tests that expect such an angle compare with a tolerance.
    const double radius = knob->width() * 0.4;
    const double a = angle / DEGREES_PER_RADIAN;
    return QPoint(static_cast<int>(std::lround(knob->width() / 2.0 - std::cos(a) * radius)),
                  static_cast<int>(std::lround(knob->height() / 2.0 - std::sin(a) * radius)));
}

// A pointer move with the left button held and the given modifiers.
void DragMove(QWidget* knob, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // QTest::mouseMove takes no modifiers, so the event is built by hand. The left button must be
    // among the held buttons, or the dial takes the drag as ended, as losingThePointerEndsTheDrag
    // checks.
    const QPointF local(at);
    QMouseEvent move(QEvent::MouseMove, local, knob->mapToGlobal(local), Qt::NoButton,
                     Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(knob, &move);
}

// A point at a scale angle and a share of the knob's radius.
QPoint AtRadius(const QWidget* knob, double angle, double share) {
    // Here the distance is chosen too: on the 200 pixel knob a share of 0.8 is 80 pixels, out on
    // the ring, while 0.3 is 30 pixels and lies in the centre, which a press 38 pixels out still
    // belongs to.
    const double radius = knob->width() * 0.5 * share;
    const double a = angle / DEGREES_PER_RADIAN;
    return QPoint(static_cast<int>(std::lround(knob->width() / 2.0 - std::cos(a) * radius)),
                  static_cast<int>(std::lround(knob->height() / 2.0 - std::sin(a) * radius)));
}

}  // namespace

class tst_Dial : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Dial> m_dial;
    // Owned by the dial, so it is stale from cleanup() until the next MakeDial.
    QWidget* m_knob = nullptr;

    // The range goes in before show(), because a dial moves to its minimum when its template is
    // applied. The default range leaves 270 degrees of travel and a dead zone of 90. The knob is
    // looked up after show(), when the parts are expected to exist.
    Dial& MakeDial(double minimum = 45, double maximum = 315) {
        m_dial = std::make_unique<Dial>();
        m_dial->SetMinimum(minimum);
        m_dial->SetMaximum(maximum);
        m_dial->resize(200, 200);
        m_dial->show();
        m_knob = m_dial->findChild<QWidget*>("Knob");
        return *m_dial;
    }

private slots:
    void cleanup() { m_dial.reset(); }

    void templatePartsExistAfterShow() {
        Dial& dial = MakeDial();
        QVERIFY(m_knob);
        QCOMPARE(m_knob->size(), QSize(200, 200));
        QVERIFY(dial.findChild<QObject*>("DialValue"));
    }

    void pressTurnsTowardsThePointer_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<double>("expected");
        // These points lie exactly on an axis through the centre of the knob, so no rounding gets
        // in and the angles can be compared exactly.
        QTest::newRow("straight above") << QPoint(100, 20) << 90.0;
        QTest::newRow("straight below") << QPoint(100, 180) << 270.0;
        QTest::newRow("right") << QPoint(180, 100) << 180.0;
    }
    void pressTurnsTowardsThePointer() {
        QFETCH(QPoint, point);
        QFETCH(double, expected);
        Dial& dial = MakeDial();
        Announcements seen(dial);
        QTest::mousePress(m_knob, Qt::LeftButton, {}, point);
        QCOMPARE(dial.Value(), expected);
        QCOMPARE(seen.names, QStringList{"Value"});
        QCOMPARE(seen.values, QList<double>{expected});
    }

    void deadZoneKeepsTheNearerEnd_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("pointer");
        QTest::addColumn<double>("expected");
        // The dial's value, not the pointer, picks the end: from 100 the minimum is 55 away and
        // the maximum 215, so both 20 and 340 give 45. At 180, which is 135 from either end, the
        // pointer's side decides.
        QTest::newRow("below minimum, near minimum") << 100.0 << 20.0 << 45.0;
        QTest::newRow("below minimum, near maximum") << 300.0 << 20.0 << 315.0;
        QTest::newRow("above maximum, near minimum") << 100.0 << 340.0 << 45.0;
        QTest::newRow("above maximum, near maximum") << 300.0 << 340.0 << 315.0;
        QTest::newRow("midpoint, below minimum") << 180.0 << 20.0 << 45.0;
        QTest::newRow("midpoint, above maximum") << 180.0 << 340.0 << 315.0;
    }
    void deadZoneKeepsTheNearerEnd() {
        QFETCH(double, start);
        QFETCH(double, pointer);
        QFETCH(double, expected);
        Dial& dial = MakeDial();
        dial.Value(start);
        QCOMPARE(dial.Value(), start);
        Announcements seen(dial);
        QTest::mousePress(m_knob, Qt::LeftButton, {}, AtAngle(m_knob, pointer));
        QCOMPARE(dial.Value(), expected);
        QCOMPARE(seen.values, QList<double>{expected});
    }

    void dragFollowsThePointerAcrossTheDeadZoneSafely() {
        Dial& dial = MakeDial();
        Announcements seen(dial);
        QTest::mousePress(m_knob, Qt::LeftButton, {}, AtAngle(m_knob, 60));
        QTest::mouseMove(m_knob, AtAngle(m_knob, 30));   // into the dead zone: stays at minimum
        QTest::mouseMove(m_knob, AtAngle(m_knob, 350));  // across it: still the minimum end
        QTest::mouseRelease(m_knob, Qt::LeftButton, {}, AtAngle(m_knob, 350));
        QCOMPARE(dial.Value(), 45.0);
        // Two announcements: about 60 at the press and 45 at the first move. At 350 the value is
        // already 45, whose nearer end is 45, so nothing is added.
        QCOMPARE(seen.values.size(), 2);
        QCOMPARE(seen.values.last(), 45.0);
        QVERIFY(std::fabs(seen.values.first() - 60.0) < 1.0);
    }

    void aPressInTheCentreOnlyTakesTheFocus_data() {
        QTest::addColumn<QPoint>("offset");
        QTest::newRow("centre") << QPoint(0, 0);
        QTest::newRow("1 px left") << QPoint(-1, 0);
        QTest::newRow("1 px up-left") << QPoint(-1, -1);
        QTest::newRow("1 px right") << QPoint(1, 0);
        // A press 38 pixels below the middle still counts as centre, so this row sets the least
        // size that area may have.
        QTest::newRow("edge of the centre") << QPoint(0, 38);
    }
    void aPressInTheCentreOnlyTakesTheFocus() {
        QFETCH(QPoint, offset);
        Dial& dial = MakeDial();
        QApplication::setActiveWindow(&dial);
        dial.Value(247.5);
        Announcements seen(dial);
        const QPoint at = QPoint(100, 100) + offset;
        QTest::mousePress(m_knob, Qt::LeftButton, {}, at);
        QTest::mouseRelease(m_knob, Qt::LeftButton, {}, at);
        QCOMPARE(dial.Value(), 247.5);
        QVERIFY(seen.values.isEmpty());
        QVERIFY(dial.hasFocus());
    }

    void aDragFromTheCentreFollowsTheMovementOnceOutside() {
        Dial& dial = MakeDial();
        dial.Value(247.5);
        Announcements seen(dial);
        // If the centre counted as ring, this point would read as angle 0 in the dead zone and
        // throw the knob from 247.5 to 315, the nearer end.
        QTest::mousePress(m_knob, Qt::LeftButton, {}, QPoint(99, 100));
        // Wandering inside the centre changes nothing.
        for (const double angle : {0.0, 90.0, 180.0, 270.0})
            DragMove(m_knob, AtRadius(m_knob, angle, 0.3));
        QVERIFY(seen.values.isEmpty());
        // Leaving it at the far left end of the scale only sets where the drag starts...
        DragMove(m_knob, AtRadius(m_knob, 60, 0.8));
        QVERIFY(seen.values.isEmpty());
        // ...and from there the knob turns by the pointer's movement.
        DragMove(m_knob, AtRadius(m_knob, 80, 0.8));
        // From 60 to 80 is 20 degrees, so 247.5 becomes 267.5. The tolerance covers points rounded
        // to pixels.
        QVERIFY(std::fabs(dial.Value() - 267.5) < 0.5);
        // Back into the centre and out on the other side: no jump either.
        DragMove(m_knob, AtRadius(m_knob, 80, 0.2));
        // Passing through the centre drops the old direction; otherwise going from 80 to 260 would
        // count as a turn of 180 degrees.
        DragMove(m_knob, AtRadius(m_knob, 260, 0.8));
        QVERIFY(std::fabs(dial.Value() - 267.5) < 0.5);
        QTest::mouseRelease(m_knob, Qt::LeftButton, {}, AtRadius(m_knob, 260, 0.8));
        QCOMPARE(seen.values.size(), 1);
    }

    void aRingDragPausesInTheCentre() {
        Dial& dial = MakeDial();
        Announcements seen(dial);
        QTest::mousePress(m_knob, Qt::LeftButton, {}, AtAngle(m_knob, 100));
        // Read as ring angles, these moves would turn the knob to 300 and then into the dead zone.
        // At 10 and 30 pixels from the middle they leave the 100 set by the press.
        DragMove(m_knob, AtRadius(m_knob, 300, 0.1));
        DragMove(m_knob, AtRadius(m_knob, 20, 0.3));
        QVERIFY(std::fabs(dial.Value() - 100.0) < 1.0);
        QCOMPARE(seen.values.size(), 1);
    }

    void aModifierTurnsFinely_data() {
        QTest::addColumn<int>("modifier");
        QTest::newRow("shift") << int(Qt::ShiftModifier);
        QTest::newRow("ctrl") << int(Qt::ControlModifier);
    }
    void aModifierTurnsFinely() {
        QFETCH(int, modifier);
        const auto fine = Qt::KeyboardModifiers(modifier);
        Dial& dial = MakeDial();
        dial.Value(180);
        Announcements seen(dial);
        // Pressed with the modifier, the press itself does not move the knob.
        QTest::mousePress(m_knob, Qt::LeftButton, fine, AtAngle(m_knob, 150));
        QVERIFY(seen.values.isEmpty());
        // A fine drag turns a tenth as far as the pointer: 150 to 170 is 20 degrees, so 180
        // becomes 182.
        DragMove(m_knob, AtAngle(m_knob, 170), fine);
        QVERIFY(std::fabs(dial.Value() - 182.0) < 0.1);
        // Without it the drag goes on at full rate from there, with no jump.
        DragMove(m_knob, AtAngle(m_knob, 180));
        // 10 degrees at full rate from 182. Had the drag gone over to following the pointer
        // itself, it would show 180 here.
        QVERIFY(std::fabs(dial.Value() - 192.0) < 0.1);
        QTest::mouseRelease(m_knob, Qt::LeftButton, {}, AtAngle(m_knob, 180));
        // A ring press that turns finely mid-drag goes on from where it was.
        QTest::mousePress(m_knob, Qt::LeftButton, {}, AtAngle(m_knob, 100));
        QVERIFY(std::fabs(dial.Value() - 100.0) < 1.0);
        // Read back because the press at 100 lands on a rounded pixel. The 40 degrees that follow
        // add 4 at the fine rate.
        const double start = dial.Value();
        DragMove(m_knob, AtAngle(m_knob, 140), fine);
        QVERIFY(std::fabs(dial.Value() - (start + 4.0)) < 0.2);
        QTest::mouseRelease(m_knob, Qt::LeftButton, {}, AtAngle(m_knob, 140));
    }

    void aFineDragStopsAtTheEnds() {
        Dial& dial = MakeDial();
        dial.Value(314);
        QTest::mousePress(m_knob, Qt::LeftButton, Qt::ShiftModifier, AtAngle(m_knob, 100));
        // Twenty steps of 10 degrees come to 200, or 20 at the fine rate. From 314 that would
        // reach 334, so the end at 315 has to hold.
        for (int angle = 110; angle <= 300; angle += 10)
            DragMove(m_knob, AtAngle(m_knob, angle), Qt::ShiftModifier);
        QCOMPARE(dial.Value(), 315.0);
        QTest::mouseRelease(m_knob, Qt::LeftButton, {}, AtAngle(m_knob, 300));
    }

    void noValueShowsNoIndicator() {
        Dial& dial = MakeDial();
        dial.Value(247.5);
        const QImage shown = dial.grab().toImage();
        dial.SetValueShown(false);
        QVERIFY(!dial.ValueShown());
        QVERIFY(dial.grab().toImage() != shown);
        dial.SetValueShown(true);
        QCOMPARE(dial.grab().toImage(), shown);
    }

    void dragEndingOnTheCurrentValueAnnouncesNothingMore() {
        Dial& dial = MakeDial();
        Announcements seen(dial);
        QTest::mousePress(m_knob, Qt::LeftButton, {}, QPoint(100, 20));
        // Nearer the rim but still straight above, so the angle stays 90 and the move has nothing
        // new to announce.
        QTest::mouseMove(m_knob, QPoint(100, 10));
        QTest::mouseRelease(m_knob, Qt::LeftButton, {}, QPoint(100, 10));
        QCOMPARE(dial.Value(), 90.0);
        QCOMPARE(seen.values, QList<double>{90.0});
    }

    void movesWithoutAPressChangeNothing() {
        Dial& dial = MakeDial();
        dial.Value(100);
        Announcements seen(dial);
        QTest::mouseMove(m_knob, QPoint(100, 180));
        QCOMPARE(dial.Value(), 100.0);
        QTest::mousePress(m_knob, Qt::LeftButton, {}, QPoint(100, 20));
        QTest::mouseRelease(m_knob, Qt::LeftButton, {}, QPoint(100, 20));
        QTest::mouseMove(m_knob, QPoint(100, 180));
        QCOMPARE(dial.Value(), 90.0);
        QCOMPARE(seen.values, QList<double>{90.0});
    }

    void programmaticValueIsClampedAndSilent_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("above maximum") << 500.0 << 315.0;
        QTest::newRow("below minimum") << -20.0 << 45.0;
        QTest::newRow("inside") << 123.5 << 123.5;
    }
    void programmaticValueIsClampedAndSilent() {
        QFETCH(double, value);
        QFETCH(double, expected);
        Dial& dial = MakeDial();
        Announcements seen(dial);
        // The setter keeps to the range but stays silent, so that a value written by the program
        // cannot come back as an operator's turn.
        dial.Value(value);
        QCOMPARE(dial.Value(), expected);
        QVERIFY(seen.names.isEmpty());
    }

    void minimumAboveMaximumClampsToMaximum() {
        // With the bounds crossed the maximum wins, as if 150 were raised to 200 and then lowered
        // to 100.
        Dial& dial = MakeDial(200, 100);
        dial.Value(150);
        QCOMPARE(dial.Value(), 100.0);
    }

    void programmaticValueIsIgnoredWhileDragging() {
        Dial& dial = MakeDial();
        QTest::mousePress(m_knob, Qt::LeftButton, {}, QPoint(100, 20));
        dial.Value(200);
        QCOMPARE(dial.Value(), 90.0);
        QTest::mouseRelease(m_knob, Qt::LeftButton, {}, QPoint(100, 20));
        dial.Value(200);
        QCOMPARE(dial.Value(), 200.0);
    }

    void losingThePointerEndsTheDrag_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("window deactivated") << 0;
        QTest::newRow("release seen elsewhere") << 1;
    }
    void losingThePointerEndsTheDrag() {
        QFETCH(int, how);
        Dial& dial = MakeDial();
        QTest::mousePress(m_knob, Qt::LeftButton, {}, QPoint(100, 20));
        if (how == 0) {
            QEvent deactivate(QEvent::WindowDeactivate);
            QCoreApplication::sendEvent(m_knob, &deactivate);
        } else {
            // A move with no button held: the release went to someone else.
            const QPointF at(100, 180);
            QMouseEvent move(QEvent::MouseMove, at, m_knob->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m_knob, &move);
        }
        QCOMPARE(dial.Value(), 90.0);
        // Idle again: the program's value is taken.
        dial.Value(200);
        QCOMPARE(dial.Value(), 200.0);
        // The drag is over by now, so a late release at 270 must not turn the knob either.
        QTest::mouseRelease(m_knob, Qt::LeftButton, {}, QPoint(100, 180));
        QCOMPARE(dial.Value(), 200.0);
    }

    void templateMovesToMinimum_data() {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("expected");
        QTest::addColumn<int>("announced");
        // A fresh dial stands at 0. Moving it to 45 is announced, staying at 0 is not, and a
        // minimum of 360 leaves the value at 0 without a word.
        QTest::newRow("minimum 45") << 45.0 << 45.0 << 1;
        QTest::newRow("minimum 0") << 0.0 << 0.0 << 0;
        QTest::newRow("minimum 360") << 360.0 << 0.0 << 0;
    }
    void templateMovesToMinimum() {
        QFETCH(double, minimum);
        QFETCH(double, expected);
        QFETCH(int, announced);
        Dial dial;
        dial.SetMinimum(minimum);
        dial.SetMaximum(400);
        Announcements seen(dial);
        QVERIFY(dial.ApplyTemplate());
        // ApplyTemplate() returns true for the call that does the work; the second call finds the
        // template in place and must not announce the move again.
        QVERIFY(!dial.ApplyTemplate());
        QCOMPARE(dial.Value(), expected);
        QCOMPARE(seen.values.size(), announced);
    }

    void valueSetBeforeTheTemplateIsKept() {
        Dial dial;
        dial.SetMinimum(0);
        dial.SetMaximum(300);
        dial.Value(120);
        dial.ApplyTemplate();
        QCOMPARE(dial.Value(), 120.0);
    }

    void keysTurnLikeTheOperator_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("expected");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("right") << int(Qt::Key_Right) << 187.5 << 0;
        QTest::newRow("shift right") << int(Qt::Key_Right) << 180.75 << int(Qt::ShiftModifier);
        QTest::newRow("ctrl down") << int(Qt::Key_Down) << 179.25 << int(Qt::ControlModifier);
        QTest::newRow("down") << int(Qt::Key_Down) << 172.5 << 0;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 225.0 << 0;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 135.0 << 0;
    }
    void keysTurnLikeTheOperator() {
        QFETCH(int, key);
        QFETCH(double, expected);
        QFETCH(int, modifiers);
        Dial& dial = MakeDial();
        dial.Value(180);
        Announcements seen(dial);
        QTest::keyClick(&dial, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(dial.Value(), expected);
        QCOMPARE(seen.values, QList<double>{expected});
    }

    // One stray key must not take the gain from one end to the other.
    void noKeyJumpsToAnEnd_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("home") << int(Qt::Key_Home) << 0;
        QTest::newRow("end") << int(Qt::Key_End) << 0;
        QTest::newRow("ctrl home") << int(Qt::Key_Home) << int(Qt::ControlModifier);
        QTest::newRow("shift end") << int(Qt::Key_End) << int(Qt::ShiftModifier);
    }
    void noKeyJumpsToAnEnd() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Dial& dial = MakeDial();
        dial.Value(180);
        Announcements seen(dial);
        QTest::keyClick(&dial, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(dial.Value(), 180.0);
        QVERIFY(seen.values.isEmpty());
    }

    // Every way the operator turns the knob, tried on a read-only one.
    void aReadOnlyDialTurnsByNothing() {
        Dial& dial = MakeDial();
        dial.Value(180);
        dial.SetScale(-18, 18, 1, "dB");
        dial.SetReadOnly(true);
        QVERIFY(dial.IsReadOnly());
        QApplication::setActiveWindow(&dial);
        Announcements seen(dial);
        QTest::mousePress(m_knob, Qt::LeftButton, {}, AtAngle(m_knob, 90));
        DragMove(m_knob, AtAngle(m_knob, 250));
        QTest::mouseRelease(m_knob, Qt::LeftButton, {}, AtAngle(m_knob, 250));
        QVERIFY2(dial.hasFocus(), "a press still takes the focus");
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown})
            QTest::keyClick(&dial, key);
        const QPointF centre(100, 100);
        QWheelEvent wheel(centre, dial.mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&dial, &wheel);
        QVERIFY(!wheel.isAccepted());
        dial.SetScaledValue(12.0);
        QCOMPARE(dial.Value(), 180.0);
        QVERIFY(seen.values.isEmpty());
        // The program still shows the unit's value.
        dial.Value(90);
        QCOMPARE(dial.Value(), 90.0);
        // Unlocked again, a press turns it as before.
        dial.SetReadOnly(false);
        QTest::mousePress(m_knob, Qt::LeftButton, {}, AtAngle(m_knob, 270));
        QTest::mouseRelease(m_knob, Qt::LeftButton, {}, AtAngle(m_knob, 270));
        QCOMPARE(seen.values.size(), 1);
    }

    void keysStopAtTheEnds() {
        Dial& dial = MakeDial();
        dial.Value(315);
        Announcements seen(dial);
        QTest::keyClick(&dial, Qt::Key_PageUp);
        QCOMPARE(dial.Value(), 315.0);
        QVERIFY(seen.values.isEmpty());
    }

    void wheelTurnsOnlyAFocusedDial() {
        Dial& dial = MakeDial();
        dial.Value(180);
        Announcements seen(dial);
        const QPointF centre(100, 100);
        // An angle delta of 240 is two notches of 120, each worth 7.5 degrees, so 180 becomes 195
        // once the dial has the focus.
        QWheelEvent wheel(centre, dial.mapToGlobal(centre), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Unfocused, the wheel belongs to whatever scrolls around the dial.
        QCoreApplication::sendEvent(&dial, &wheel);
        QVERIFY(!wheel.isAccepted());
        QCOMPARE(dial.Value(), 180.0);
        QApplication::setActiveWindow(&dial);
        dial.setFocus();
        QVERIFY(dial.hasFocus());
        wheel.setAccepted(false);
        QCoreApplication::sendEvent(&dial, &wheel);
        QVERIFY(wheel.isAccepted());
        QCOMPARE(dial.Value(), 195.0);
        QCOMPARE(seen.values, QList<double>{195.0});
    }
};

QTEST_MAIN(tst_Dial)
#include "tst_Dial.moc"
