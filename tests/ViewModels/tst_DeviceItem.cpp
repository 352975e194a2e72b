/*
 * Checks a device's list item: its start values, which changes raise PropertyChanged and how two
 * items are ordered. The setter tests bring the item to its start state first and subscribe
 * afterwards, so only the change under test is recorded. Setting the value already held must stay
 * silent.
 */
#include <QTest>
#include <optional>

#include "ViewModels/DeviceItem.h"

using KelmControl::ViewModels::DeviceItem;
using Check = std::optional<bool>;

// Test columns and QFETCH need a known meta type. The tick has three states, the empty optional
// being the third.
Q_DECLARE_METATYPE(Check)

namespace {

// Appends the name of every property the item reports as changed.
void Record(DeviceItem& item, QStringList& names) {
    // The list is captured by reference, so it must live as long as the item can raise changes.
    item.PropertyChanged().Subscribe(
        [&names](void*, const KelmControl::Platform::PropertyChangedArgs& args) {
            names << args->PropertyName;
        });
}

}  // namespace

class tst_DeviceItem : public QObject {
    Q_OBJECT

private slots:
    // Fixes the default locale, so that nothing depending on it varies with the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void startsUnticked();
    void selected_data();
    void selected();
    void name_data();
    void name();
    void compareTo_data();
    void compareTo();
};

void tst_DeviceItem::startsUnticked() {
    const DeviceItem item(QStringLiteral("10.77.0.1:41161"), QStringLiteral("Studio A"));
    QCOMPARE(item.Id(), QStringLiteral("10.77.0.1:41161"));
    QCOMPARE(item.Name(), QStringLiteral("Studio A"));
    QCOMPARE(item.Selected(), Check(false));
}

void tst_DeviceItem::selected_data() {
    QTest::addColumn<Check>("from");
    QTest::addColumn<Check>("to");
    QTest::addColumn<bool>("notified");
    QTest::newRow("false to false") << Check(false) << Check(false) << false;
    QTest::newRow("false to true") << Check(false) << Check(true) << true;
    QTest::newRow("true to true") << Check(true) << Check(true) << false;
    QTest::newRow("true to false") << Check(true) << Check(false) << true;
    // None is a state of its own, so going to it or leaving it is a change.
    QTest::newRow("false to none") << Check(false) << Check() << true;
    QTest::newRow("none to none") << Check() << Check() << false;
    QTest::newRow("none to false") << Check() << Check(false) << true;
}

void tst_DeviceItem::selected() {
    QFETCH(Check, from);
    QFETCH(Check, to);
    QFETCH(bool, notified);
    DeviceItem item(QStringLiteral("id"), QStringLiteral("name"));
    // This may notify as well, since a new item is at false; Record comes later to leave that out.
    item.SetSelected(from);
    QStringList names;
    Record(item, names);
    item.SetSelected(to);
    QCOMPARE(item.Selected(), to);
    // Comparing the whole list also catches a change that is reported twice.
    QCOMPARE(names, notified ? QStringList{"Selected"} : QStringList{});
}

void tst_DeviceItem::name_data() {
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("notified");
    QTest::newRow("same") << "Studio A" << false;
    QTest::newRow("other") << "Studio B" << true;
    // Ordinal: a change of case is a change.
    QTest::newRow("case only") << "studio a" << true;
}

void tst_DeviceItem::name() {
    QFETCH(QString, to);
    QFETCH(bool, notified);
    DeviceItem item(QStringLiteral("id"), QStringLiteral("Studio A"));
    QStringList names;
    Record(item, names);
    item.SetName(to);
    QCOMPARE(item.Name(), to);
    QCOMPARE(names, notified ? QStringList{"Name"} : QStringList{});
}

void tst_DeviceItem::compareTo_data() {
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("sign");
    // By character code B (66) comes before a (97), so a plain code comparison would fail this
    // row.
    QTest::newRow("alpha before Beta") << "alpha"
                                       << "Beta" << -1;
    QTest::newRow("Beta before gamma") << "Beta"
                                       << "gamma" << -1;
    QTest::newRow("gamma after alpha") << "gamma"
                                       << "alpha" << 1;
    QTest::newRow("equal") << "Booth"
                           << "Booth" << 0;
}

void tst_DeviceItem::compareTo() {
    QFETCH(QString, mine);
    QFETCH(QString, other);
    QFETCH(int, sign);
    // The ids are always 1 and 2, so the rows expecting 1 and 0 show that the name decides and not
    // the id.
    const DeviceItem a(QStringLiteral("1"), mine);
    const DeviceItem b(QStringLiteral("2"), other);
    const int result = a.CompareTo(b);
    // Only the sign counts: a result of 5 becomes 1 - 0 = 1, and -5 becomes 0 - 1 = -1.
    QCOMPARE((result > 0) - (result < 0), sign);
}

QTEST_GUILESS_MAIN(tst_DeviceItem)
#include "tst_DeviceItem.moc"
