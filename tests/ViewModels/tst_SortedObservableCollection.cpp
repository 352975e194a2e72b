/*
 * Checks a list that keeps shared DeviceItem pointers sorted by name and raises a notification for
 * each insertion and removal. The tests fill a list through Add, then compare the names read back
 * by iteration, the item pointers, or the notifications gathered by a ChangeLog. A ChangeLog is
 * subscribed after the setup insertions, so its entry 0 is the first change made by the call under
 * test.
 */
#include <QTest>
#include <memory>

#include "Common/SortedObservableCollection.h"
#include "ViewModels/DeviceItem.h"

using KelmControl::Platform::CollectionChangedAction;
using KelmControl::ViewModels::DeviceItem;
using Item = std::shared_ptr<DeviceItem>;
using List = KelmControl::Common::SortedObservableCollection<Item>;

namespace {

struct Change {
    CollectionChangedAction action;
    int index;
    Item item;
};

// Records every collection-changed notification of a list.
struct ChangeLog {
    explicit ChangeLog(List& list) {
        // The handler keeps this log's address, so a log must not be copied or moved, and the list
        // must raise nothing once the log is gone.
        list.CollectionChanged.Subscribe([this](void*, const List::ChangedArgs& args) {
            const bool added = args.Action == CollectionChangedAction::Add;
            // An Add carries its position and item in the New fields, a Remove in the Old ones.
            // One item is recorded per notification, and front() needs that item to be there.
            changes.push_back({args.Action, added ? args.NewStartingIndex : args.OldStartingIndex,
                               added ? args.NewItems.front() : args.OldItems.front()});
        });
    }
    std::vector<Change> changes;
};

Item MakeItem(const QString& name) {
    // Items made from one name also share their id, so only the pointer tells them apart.
    return std::make_shared<DeviceItem>(name + QStringLiteral("-id"), name);
}

QStringList Names(const List& list) {
    QStringList names;
    for (const Item& item : list) names << item->Name();
    return names;
}

}  // namespace

class tst_SortedObservableCollection : public QObject {
    Q_OBJECT

private slots:
    // Qt runs this once before the first test, so the default locale doesn't depend on the
    // machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void addSortsByCulture_data();
    void addSortsByCulture();
    void addReportsItsIndex();
    void equalNameGoesInFrontOfTheEqualEntry();
    void moveAfterRenameTakesTheNewPlace();
    void moveOfAbsentItemOnlyInserts();
    void find();
};

void tst_SortedObservableCollection::addSortsByCulture_data() {
    QTest::addColumn<QStringList>("inserted");
    QTest::addColumn<QStringList>("expected");
    const QStringList sorted{"alpha", "Beta", "gamma"};
    QTest::newRow("in order") << sorted << sorted;
    QTest::newRow("reversed") << QStringList{"gamma", "Beta", "alpha"} << sorted;
    // By character code "B" (0x42) comes before "a" (0x61), so a plain comparison would leave Beta
    // in front.
    QTest::newRow("capital first") << QStringList{"Beta", "gamma", "alpha"} << sorted;
    // Numbers in names sort by value, as an operator counts booths.
    QTest::newRow("digits and accents") << QStringList{"Studio 2", "Étude", "Studio 10", "echo"}
                                        << QStringList{"echo", "Étude", "Studio 2", "Studio 10"};
    QTest::newRow("single") << QStringList{"only"} << QStringList{"only"};
}

void tst_SortedObservableCollection::addSortsByCulture() {
    QFETCH(QStringList, inserted);
    QFETCH(QStringList, expected);
    List list;
    for (const QString& name : inserted) list.Add(MakeItem(name));
    QCOMPARE(Names(list), expected);
}

void tst_SortedObservableCollection::addReportsItsIndex() {
    List list;
    list.Add(MakeItem("alpha"));
    list.Add(MakeItem("gamma"));
    ChangeLog log(list);
    const Item beta = MakeItem("Beta");
    list.Add(beta);
    QCOMPARE(log.changes.size(), 1u);
    QCOMPARE(log.changes[0].action, CollectionChangedAction::Add);
    // Beta lands between alpha at 0 and gamma, which was at 1 until then.
    QCOMPARE(log.changes[0].index, 1);
    QCOMPARE(log.changes[0].item, beta);
}

void tst_SortedObservableCollection::equalNameGoesInFrontOfTheEqualEntry() {
    List list;
    const Item a = MakeItem("a");
    const Item b1 = MakeItem("b");
    const Item c = MakeItem("c");
    list.Add(a);
    list.Add(b1);
    list.Add(c);
    const Item b2 = MakeItem("b");
    list.Add(b2);
    QCOMPARE(list.Count(), 4);
    QCOMPARE(list[0], a);
    // The two b items match in name and id, so the pointers are compared: b2 takes index 1 and
    // pushes b1 to 2.
    QCOMPARE(list[1], b2);
    QCOMPARE(list[2], b1);
    QCOMPARE(list[3], c);
}

void tst_SortedObservableCollection::moveAfterRenameTakesTheNewPlace() {
    List list;
    const Item alpha = MakeItem("alpha");
    list.Add(alpha);
    list.Add(MakeItem("Beta"));
    list.Add(MakeItem("gamma"));
    ChangeLog log(list);
    // Renaming alone raises no notification and leaves the item at index 0; the two logged changes
    // both come from Move.
    alpha->SetName(QStringLiteral("zulu"));
    list.Move(alpha);
    QCOMPARE(Names(list), (QStringList{"Beta", "gamma", "zulu"}));
    QCOMPARE(log.changes.size(), 2u);
    QCOMPARE(log.changes[0].action, CollectionChangedAction::Remove);
    QCOMPARE(log.changes[0].index, 0);
    QCOMPARE(log.changes[1].action, CollectionChangedAction::Add);
    // The index counts after the removal: Beta is 0 and gamma 1, so the renamed item goes to 2.
    QCOMPARE(log.changes[1].index, 2);
    QCOMPARE(log.changes[1].item, alpha);
}

void tst_SortedObservableCollection::moveOfAbsentItemOnlyInserts() {
    List list;
    list.Add(MakeItem("alpha"));
    ChangeLog log(list);
    list.Move(MakeItem("Beta"));
    QCOMPARE(Names(list), (QStringList{"alpha", "Beta"}));
    QCOMPARE(log.changes.size(), 1u);
    QCOMPARE(log.changes[0].action, CollectionChangedAction::Add);
}

void tst_SortedObservableCollection::find() {
    List list;
    const Item first = MakeItem("b");
    list.Add(first);
    list.Add(MakeItem("b"));
    list.Add(MakeItem("c"));
    const Item found =
        list.Find([](const Item& item) { return item->Name() == QStringLiteral("b"); });
    // The second "b" went in front of the first, so this is not `first`: Find returns the first
    // match in list order, not in order of insertion.
    QCOMPARE(found, list[0]);
    // No match gives an empty pointer, whereas a null predicate throws.
    QVERIFY(!list.Find([](const Item& item) { return item->Name() == QStringLiteral("x"); }));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, list.Find(nullptr));
}

QTEST_GUILESS_MAIN(tst_SortedObservableCollection)
#include "tst_SortedObservableCollection.moc"
