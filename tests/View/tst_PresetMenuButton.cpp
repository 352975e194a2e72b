/*
 * Opens the preset button by mouse and checks what its menu lists and which callback runs. The
 * button gets three callbacks: one supplies the names, one takes the picked name and one saves. A
 * click that opens a menu can last until the menu closes, so the checks and keys are queued with a
 * timer before the click.
 */
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "View/PresetMenuButton.h"

using KelmControl::View::PresetMenuButton;

namespace {

// Gives the texts as the menu stores them, with ampersands still doubled.
QStringList Shown(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) texts << action->text();
    }
    return texts;
}

}  // namespace

class tst_PresetMenuButton : public QObject {
    Q_OBJECT

private slots:
    // The menu is read afresh each time it opens and applies what is picked.
    void menuListsPresetsAndAppliesThePickedOne() {
        QStringList presets{QStringLiteral("studio"), QStringLiteral("Tom & Jerry")};
        QString applied;
        int saves = 0;
        PresetMenuButton button({[&] { return presets; },
                                 [&](const QString& name) { applied = name; }, [&] { ++saves; }},
                                QStringLiteral("Presets"));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QMenu* menu = button.menu();
        QTimer::singleShot(0, [&] {
            // A single ampersand would mark a shortcut letter, so the menu doubles it; the
            // callback must still get the plain name.
            QCOMPARE(Shown(menu),
                     (QStringList{QStringLiteral("Save settings as preset…"),
                                  QStringLiteral("studio"), QStringLiteral("Tom && Jerry")}));
            // Three steps down from no selection: save, studio, Tom & Jerry. The keys pass over
            // separators.
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        QTRY_COMPARE(applied, QStringLiteral("Tom & Jerry"));
        QCOMPARE(saves, 0);

        // The callback reads this list by reference, so the next opening finds it empty.
        presets.clear();
        QTimer::singleShot(0, [&] {
            QCOMPARE(Shown(menu), (QStringList{QStringLiteral("Save settings as preset…"),
                                               QStringLiteral("No presets yet")}));
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        QTRY_COMPARE(saves, 1);
    }

    void noSaveWhereNothingCanBeSavedFrom() {
        PresetMenuButton button(
            {[] { return QStringList{QStringLiteral("a")}; }, [](const QString&) {}, {}},
            QStringLiteral("Presets"));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTimer::singleShot(0, [&] {
            QCOMPARE(Shown(button.menu()), QStringList{QStringLiteral("a")});
            // Nothing is picked here, so the menu has to be closed for the click to end.
            button.menu()->close();
        });
        QTest::mouseClick(&button, Qt::LeftButton);
    }
};

QTEST_MAIN(tst_PresetMenuButton)
#include "tst_PresetMenuButton.moc"
