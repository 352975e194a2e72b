// How the parts read to assistive technology through Qt's own interfaces:
// lists named after what they set, parts that read as checked or not, and
// lists of ticked rows as check boxes.
#include <QAccessible>
#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <memory>

#include "View/AccessibleParts.h"

using KelmControl::View::AccessibleParts;

class tst_AccessibleParts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AccessibleParts::Install(); }

    void aListIsNamedAfterWhatItSets_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("readName");
        QTest::addColumn<QString>("readValue");
        QTest::newRow("named") << "Talkback button mode" << 1 << "Talkback button mode"
                               << "Latching";
        QTest::newRow("named, no value") << "Talkback button mode" << -1 << "Talkback button mode"
                                         << "—";
        // Without a name of its own, a list still reads as something.
        QTest::newRow("unnamed") << QString() << 0 << "Intelligent"
                                 << "Intelligent";
    }
    void aListIsNamedAfterWhatItSets() {
        QFETCH(QString, name);
        QFETCH(int, current);
        QFETCH(QString, readName);
        QFETCH(QString, readValue);
        QComboBox combo;
        combo.addItems({"Intelligent", "Latching"});
        combo.setPlaceholderText("—");
        combo.setAccessibleName(name);
        combo.setCurrentIndex(current);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&combo);
        QCOMPARE(a->role(), QAccessible::ComboBox);
        QCOMPARE(a->text(QAccessible::Name), readName);
        QCOMPARE(a->text(QAccessible::Value), readValue);
        QVERIFY(a->textInterface());
        QCOMPARE(a->textInterface()->text(0, -1), readValue);
        // Its entries are still there to be read, and it still opens.
        QCOMPARE(a->childCount(), 1);
        QCOMPARE(a->child(0)->object(), combo.view());
        QVERIFY(a->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::showMenuAction()));
    }

    void aPartGivenAStateReadsCheckedOrNot() {
        QWidget tally;
        AccessibleParts::SetRole(&tally, QAccessible::CheckBox);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&tally);
        QVERIFY(!a->state().checkable);
        AccessibleParts::SetChecked(&tally, false);
        QCOMPARE(a->role(), QAccessible::CheckBox);
        QVERIFY(a->state().checkable);
        QVERIFY(a->state().readOnly);
        QVERIFY(!a->state().checked);
        AccessibleParts::SetChecked(&tally, true);
        QVERIFY(a->state().checked);
        // Nothing toggles what shows the unit's state.
        QVERIFY(!a->actionInterface() || !a->actionInterface()->actionNames().contains(
                                             QAccessibleActionInterface::toggleAction()));
    }

    // Rows that may not be ticked (the interfaces the command line chose)
    // still read as check boxes, ticked or not, but read only.
    void rowsThatMayNotBeTickedReadAsReadOnlyCheckBoxes_data() {
        QTest::addColumn<bool>("tickable");
        QTest::newRow("tickable") << true;
        QTest::newRow("fixed") << false;
    }
    void rowsThatMayNotBeTickedReadAsReadOnlyCheckBoxes() {
        QFETCH(bool, tickable);
        QListWidget list;
        for (const char* name : {"eth0", "eth1"}) {
            auto* item = new QListWidgetItem(QString::fromLatin1(name), &list);
            item->setData(Qt::AccessibleDescriptionRole, QStringLiteral("up"));
            Qt::ItemFlags flags = Qt::ItemIsEnabled;
            if (tickable) flags |= Qt::ItemIsUserCheckable;
            item->setFlags(flags);
            item->setCheckState(QString::fromLatin1(name) == "eth1" ? Qt::Checked : Qt::Unchecked);
        }
        AccessibleParts::SetCheckList(&list);
        list.resize(200, 100);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&list);
        QCOMPARE(a->role(), QAccessible::List);
        QCOMPARE(a->childCount(), 2);
        for (int row = 0; row < 2; ++row) {
            QAccessibleInterface* entry = a->child(row);
            QCOMPARE(entry->role(), QAccessible::CheckBox);
            QCOMPARE(entry->text(QAccessible::Name), list.item(row)->text());
            QCOMPARE(entry->text(QAccessible::Description), QString("up"));
            QVERIFY(entry->state().checkable);
            QCOMPARE(entry->state().checked, row == 1);
            QCOMPARE(entry->state().readOnly, !tickable);
            QCOMPARE(entry->actionInterface()->actionNames().isEmpty(), !tickable);
            QCOMPARE(a->childAt(entry->rect().center().x(), entry->rect().center().y()), entry);
        }
        // New rows read anew, in their order.
        list.clear();
        new QListWidgetItem(QStringLiteral("wlan0"), &list);
        QCOMPARE(a->childCount(), 1);
        QCOMPARE(a->child(0)->text(QAccessible::Name), QString("wlan0"));
    }
};

QTEST_MAIN(tst_AccessibleParts)
#include "tst_AccessibleParts.moc"
