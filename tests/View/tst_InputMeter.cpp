// The input meter: which LEDs a level lights, the step in words, and what
// assistive technology is told: a change of step only, and not more often
// than a few times a second, ending on the step shown.
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <memory>

#include "View/AccessibleParts.h"
#include "View/InputMeter.h"
#include "View/LedFrameClock.h"

using KelmControl::View::AccessibleParts;
using KelmControl::View::InputMeter;
using KelmControl::View::LedFrameClock;

namespace {

const QColor SURFACE(0x10, 0x10, 0x10);
const QBrush OFF(QColor(0x30, 0x30, 0x30));
const QBrush ON(QColor(0x20, 0xe0, 0x40));
const QBrush TOP(QColor(0xf0, 0x30, 0x30));

// A meter in one plain widget, as the panel's markup has it.
struct Rig {
    QWidget meter;
    std::unique_ptr<InputMeter> input;
    int announced = 0;

    Rig() {
        input = std::make_unique<InputMeter>(
            &meter, SURFACE,
            std::array<InputMeter::Led, 4>{
                InputMeter::Led{OFF, ON}, {OFF, ON}, {OFF, ON}, {OFF, TOP}});
        AccessibleParts::SetObserver([this](QWidget* w, QAccessible::Event type) {
            if (w == &meter && type == QAccessible::ValueChanged) ++announced;
        });
    }
    ~Rig() {
        AccessibleParts::SetObserver(nullptr);
        input.reset();
    }
    int LitLeds() const {
        int lit = 0;
        for (int i = 0; i < 4; ++i) lit += input->Fill(i) == OFF ? 0 : 1;
        return lit;
    }
    QString ValueText() const {
        return QAccessible::queryAccessibleInterface(const_cast<QWidget*>(&meter))
            ->text(QAccessible::Value);
    }
    // Until nothing waits for a frame any more: every announcement due has been made.
    static bool Settled() {
        return QTest::qWaitFor([] { return !LedFrameClock::Instance().IsRunning(); }, 5000);
    }
};

}  // namespace

class tst_InputMeter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void aLevelLightsTheLedsItIsAbove_data() {
        QTest::addColumn<quint32>("level");
        QTest::addColumn<int>("lit");
        QTest::addColumn<QString>("text");
        const auto& t = InputMeter::THRESHOLDS;
        QTest::newRow("silence") << quint32(0) << 0 << QString("Below \u221212 dB");
        QTest::newRow("at -12 dB") << quint32(t[0]) << 0 << QString("Below \u221212 dB");
        QTest::newRow("above -12 dB") << quint32(t[0] + 1) << 1 << QString("Above \u221212 dB");
        QTest::newRow("at -6 dB") << quint32(t[1]) << 1 << QString("Above \u221212 dB");
        QTest::newRow("above -6 dB") << quint32(t[1] + 1) << 2 << QString("Above \u22126 dB");
        QTest::newRow("above 0 dB") << quint32(t[2] + 1) << 3 << QString("Above 0 dB");
        QTest::newRow("at +6 dB") << quint32(t[3]) << 3 << QString("Above 0 dB");
        QTest::newRow("above +6 dB") << quint32(t[3] + 1) << 4 << QString("Above +6 dB");
        QTest::newRow("full scale") << quint32(0xFFFFFFFF) << 4 << QString("Above +6 dB");
    }
    void aLevelLightsTheLedsItIsAbove() {
        QFETCH(quint32, level);
        QFETCH(int, lit);
        QFETCH(QString, text);
        QCOMPARE(InputMeter::StepOf(level), lit);
        Rig rig;
        rig.input->Show(level);
        QCOMPARE(rig.input->Lit(), lit);
        QCOMPARE(rig.LitLeds(), lit);
        // The lit LEDs are the lowest ones.
        for (int i = 0; i < 4; ++i) QCOMPARE(rig.input->Fill(i) != OFF, i < lit);
        QCOMPARE(rig.ValueText(), text);
        QCOMPARE(QAccessible::queryAccessibleInterface(&rig.meter)
                     ->valueInterface()
                     ->currentValue()
                     .toInt(),
                 lit);
    }

    // What the meter paints: each LED lit or dark as its step says, the top
    // one in its own colour, the marks beneath them.
    void thePaintShowsTheLitLeds_data() {
        QTest::addColumn<int>("lit");
        for (int lit = 0; lit <= 4; ++lit) QTest::addRow("%d lit", lit) << lit;
    }
    void thePaintShowsTheLitLeds() {
        QFETCH(int, lit);
        Rig rig;
        rig.meter.resize(rig.meter.minimumSize());
        rig.input->Show(lit == 0 ? 0 : InputMeter::THRESHOLDS[std::size_t(lit - 1)] + 1);
        const QImage image = rig.meter.grab().toImage();
        for (int i = 0; i < 4; ++i) {
            const QRect led = rig.input->LedRect(i);
            QVERIFY(rig.meter.rect().contains(led));
            const QColor centre = image.pixelColor(led.center() + QPoint(2, 3));
            const QColor expected = (i < lit ? (i == 3 ? TOP : ON) : OFF).color();
            QVERIFY2(std::abs(centre.hue() - expected.hue()) < 20 ||
                         (i >= lit && centre.saturation() < 40),
                     qPrintable(QString("LED %1: %2").arg(i).arg(centre.name())));
            QCOMPARE(centre.value() > 150, i < lit);
            QCOMPARE(image.pixelColor(led.topLeft()), SURFACE);
            // The LEDs stand side by side, left to right from -12 dB.
            if (i > 0) QVERIFY(led.left() > rig.input->LedRect(i - 1).right());
        }
        // The marks are painted beneath the LEDs.
        const int below = rig.input->LedRect(0).bottom() + 2;
        bool marked = false;
        for (int y = below; y < image.height() && !marked; ++y) {
            for (int x = 0; x < image.width() && !marked; ++x)
                marked = image.pixelColor(x, y) != SURFACE;
        }
        QVERIFY(marked);
    }

    void aMeterInsideOneStepAnnouncesNothing() {
        Rig rig;
        QVERIFY(Rig::Settled());
        const auto& t = InputMeter::THRESHOLDS;
        for (std::uint32_t level : {0u, t[0] / 2, t[0] - 1, t[0], 17u}) rig.input->Show(level);
        QVERIFY(Rig::Settled());
        QCOMPARE(rig.announced, 0);
        rig.input->Show(t[1] + 1);
        QCOMPARE(rig.announced, 1);
        for (std::uint32_t level : {t[1] + 2, t[2], t[1] + 100}) rig.input->Show(level);
        QVERIFY(Rig::Settled());
        QCOMPARE(rig.announced, 1);
        QCOMPARE(rig.ValueText(), QString("Above \u22126 dB"));
    }

    // A meter that swings across steps on every status: the LEDs follow each
    // at once, the announcements come spaced and end on the step shown.
    void stepsFasterThanAnnouncementsEndOnTheStepShown() {
        Rig rig;
        QVERIFY(Rig::Settled());
        const auto& t = InputMeter::THRESHOLDS;
        rig.input->Show(t[0] + 1);
        QCOMPARE(rig.announced, 1);
        for (int i = 0; i < 40; ++i) {
            rig.input->Show(i % 2 ? t[3] + 1 : 0);
            QCOMPARE(rig.LitLeds(), i % 2 ? 4 : 0);
        }
        // Too soon after the first: the rest wait.
        QCOMPARE(rig.announced, 1);
        QVERIFY(LedFrameClock::Instance().IsRunning());
        QTRY_COMPARE(rig.announced, 2);
        QVERIFY(Rig::Settled());
        QCOMPARE(rig.announced, 2);
        QCOMPARE(rig.ValueText(), QString("Above +6 dB"));
    }

    // Away and back before the next announcement is due: the step told last
    // is the one shown, so nothing more is told.
    void aStepLeftAndRegainedIsNotToldAgain() {
        Rig rig;
        QVERIFY(Rig::Settled());
        const auto& t = InputMeter::THRESHOLDS;
        rig.input->Show(t[2] + 1);
        QCOMPARE(rig.announced, 1);
        rig.input->Show(t[3] + 1);
        rig.input->Show(t[0] + 1);
        rig.input->Show(t[2] + 1);
        QVERIFY(Rig::Settled());
        QCOMPARE(rig.announced, 1);
        QCOMPARE(rig.ValueText(), QString("Above 0 dB"));
    }

    // A meter that goes while an announcement waits is not called at the frame.
    void aMeterGoneBeforeItsAnnouncementIsForgotten() {
        auto rig = std::make_unique<Rig>();
        const auto& t = InputMeter::THRESHOLDS;
        rig->input->Show(t[0] + 1);
        rig->input->Show(t[3] + 1);
        QVERIFY(LedFrameClock::Instance().IsRunning());
        rig.reset();
        QVERIFY(Rig::Settled());
    }
};

QTEST_MAIN(tst_InputMeter)
#include "tst_InputMeter.moc"
