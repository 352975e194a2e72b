#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>

#include "View/AccessibleParts.h"
#include "View/ChangedElsewhereMarks.h"

using KelmControl::View::ChangedElsewhereMarks;

namespace {

// What screen readers are told: the description changes of each control.
QList<QObject*> g_told;

struct Fixture {
    QWidget window;
    QComboBox* input = new QComboBox(&window);
    QCheckBox* mutes = new QCheckBox(QStringLiteral("Mutes"), &window);
    ChangedElsewhereMarks marks{&window};

    Fixture() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(input);
        layout->addWidget(mutes);
        input->setToolTip(QStringLiteral("Input type"));
        mutes->setAccessibleDescription(QStringLiteral("Talkback mutes program"));
        marks.Add(QStringLiteral("input"), {input});
        marks.Add(QStringLiteral("talkback-mutes-program"), {mutes});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QList<QWidget*> Outlines() const {
        return window.findChildren<QWidget*>(QStringLiteral("changedElsewhereMark"));
    }
};

}  // namespace

class tst_ChangedElsewhereMarks : public QObject {
    Q_OBJECT

private slots:
    void init() {
        g_told.clear();
        KelmControl::View::AccessibleParts::SetObserver(
            [](QWidget* widget, QAccessible::Event type) {
                if (type == QAccessible::DescriptionChanged) g_told << widget;
            });
    }
    void cleanup() { KelmControl::View::AccessibleParts::SetObserver(nullptr); }

    void aMarkShowsItsTextToEyesAndEars() {
        Fixture f;
        QVERIFY(f.marks.Show(QStringLiteral("input"),
                             QStringLiteral("Changed elsewhere at 14:03:12 (was Line)")));
        QVERIFY(f.input->toolTip().contains(
            QStringLiteral("Changed elsewhere at 14:03:12 (was Line)")));
        QCOMPARE(f.input->accessibleDescription(),
                 QStringLiteral("Changed elsewhere at 14:03:12 (was Line)"));
        QCOMPARE(g_told, QList<QObject*>{f.input});
        const auto outlines = f.Outlines();
        QCOMPARE(outlines.size(), 1);
        QVERIFY(outlines[0]->isVisible());
        QVERIFY(outlines[0]->geometry().contains(f.input->geometry()));
        // The mark looks unlike the amber "not confirmed" one: blue, dashed.
        const QImage image = outlines[0]->grab().toImage();
        bool blue = false;
        for (int x = 0; x < image.width() && !blue; ++x) {
            const QColor c = image.pixelColor(x, 1);
            blue = c.blue() > 150 && c.red() < 100;
        }
        QVERIFY(blue);
        QVERIFY(!f.marks.IsShown(QStringLiteral("talkback-mutes-program")));
    }

    void endingAMarkGivesBackWhatTheControlHad() {
        Fixture f;
        f.marks.Show(QStringLiteral("talkback-mutes-program"),
                     QStringLiteral("Changed by kelmctl at 14:03:12"));
        QCOMPARE(f.mutes->accessibleDescription(),
                 QStringLiteral("Changed by kelmctl at 14:03:12"));
        f.marks.End(QStringLiteral("talkback-mutes-program"));
        QCOMPARE(f.mutes->accessibleDescription(), QStringLiteral("Talkback mutes program"));
        QVERIFY(f.mutes->toolTip().isEmpty());
        QVERIFY(f.Outlines().isEmpty());
        QCOMPARE(g_told, (QList<QObject*>{f.mutes, f.mutes}));
    }

    void aSecondChangeTakesTheNewText() {
        Fixture f;
        f.marks.Show(QStringLiteral("input"),
                     QStringLiteral("Changed elsewhere at 14:03:12 (was Line)"));
        f.marks.Show(QStringLiteral("input"),
                     QStringLiteral("Changed elsewhere at 14:03:15 (was Mic)"));
        QCOMPARE(f.Outlines().size(), 1);
        QCOMPARE(f.input->accessibleDescription(),
                 QStringLiteral("Changed elsewhere at 14:03:15 (was Mic)"));
        f.marks.End(QStringLiteral("input"));
        QCOMPARE(f.input->toolTip(),
                 QStringLiteral("Input type"));  // the control's own, not the first mark's
    }

    void aFieldWithoutControlsShowsNothing() {
        Fixture f;
        QVERIFY(!f.marks.Show(QStringLiteral("cue-pot-limited"), QStringLiteral("x")));
        QVERIFY(f.Outlines().isEmpty());
        QVERIFY(g_told.isEmpty());
    }

    // Texts from outside (a preset's name) are shown as written, never as markup.
    void theTextIsPlain() {
        Fixture f;
        const QString text = QStringLiteral("Changed by Preset <img src=x> via Panel at 14:03:12");
        f.marks.Show(QStringLiteral("input"), text);
        QVERIFY(!f.input->toolTip().contains(QStringLiteral("<img")));
        QCOMPARE(f.input->accessibleDescription(), text);
    }

    // After its ten seconds the mark goes by itself.
    void theMarkEndsAfterTenSeconds() {
        Fixture f;
        f.marks.Show(QStringLiteral("input"),
                     QStringLiteral("Changed elsewhere at 14:03:12 (was Line)"));
        QVERIFY(f.marks.IsShown(QStringLiteral("input")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.marks.IsShown(QStringLiteral("input")), 20000);
        QCOMPARE(f.input->toolTip(), QStringLiteral("Input type"));
        QVERIFY(f.Outlines().isEmpty());
    }
};

QTEST_MAIN(tst_ChangedElsewhereMarks)
#include "tst_ChangedElsewhereMarks.moc"
