#include <QTest>

#include "Services/UnitDirectory.h"
#include "support/FakeNetworkMonitor.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using Testing::FakeNetworkMonitor;
using Testing::MakeDeviceInfo;

namespace {

// Units whose names and addresses invite confusion: two names that differ
// only by a space and an underscore, one unit at two ports, a name in
// another letter case, a name that is an id.
void AddLab(FakeNetworkMonitor& monitor) {
    monitor.RaiseAdded(MakeDeviceInfo("10.0.0.1", "41161", "Booth 1"));
    monitor.RaiseAdded(MakeDeviceInfo("10.0.0.2", "41161", "Booth_1"));
    monitor.RaiseAdded(MakeDeviceInfo("10.0.0.3", "41161", "Commentary 2"));
    monitor.RaiseAdded(MakeDeviceInfo("10.0.0.4", "41161", "Studio"));
    monitor.RaiseAdded(MakeDeviceInfo("10.0.0.4", "41162", "Studio Spare"));
    monitor.RaiseAdded(MakeDeviceInfo("10.0.0.5", "41161", "10.0.0.3:41161"));
}

}  // namespace

class tst_UnitDirectory : public QObject {
    Q_OBJECT

private slots:
    // What an operator types, and the unit it finds ("" for none) or the
    // candidates it is refused with.
    void find_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QStringList>("candidates");
        QTest::newRow("id") << "10.0.0.3:41161"
                            << "10.0.0.3:41161" << QStringList{};
        QTest::newRow("id wins over a name that is an id")
            << "10.0.0.3:41161"
            << "10.0.0.3:41161" << QStringList{};
        QTest::newRow("name with its space") << "Booth 1"
                                             << "10.0.0.1:41161" << QStringList{};
        QTest::newRow("name in other letters") << "commentary 2"
                                               << "10.0.0.3:41161" << QStringList{};
        QTest::newRow("address form in other letters") << "COMMENTARY_2"
                                                       << "10.0.0.3:41161" << QStringList{};
        QTest::newRow("bare address") << "10.0.0.3"
                                      << "10.0.0.3:41161" << QStringList{};
        QTest::newRow("address form of one is the name of another")
            << "Booth_1" << QString() << QStringList{"10.0.0.1:41161", "10.0.0.2:41161"};
        QTest::newRow("same, other letters")
            << "booth_1" << QString() << QStringList{"10.0.0.1:41161", "10.0.0.2:41161"};
        QTest::newRow("bare address of a unit at two ports")
            << "10.0.0.4" << QString() << QStringList{"10.0.0.4:41161", "10.0.0.4:41162"};
        QTest::newRow("nobody") << "Booth 9" << QString() << QStringList{};
        QTest::newRow("bare address of nobody") << "10.0.0.9" << QString() << QStringList{};
        QTest::newRow("part of a name") << "Studio Sp" << QString() << QStringList{};
    }

    void find() {
        QFETCH(QString, text);
        QFETCH(QString, found);
        QFETCH(QStringList, candidates);
        FakeNetworkMonitor monitor;
        UnitDirectory directory(monitor);
        AddLab(monitor);
        const auto lookup = directory.Find(text);
        QCOMPARE(lookup.Unit ? lookup.Unit->Id() : QString(), found);
        QStringList ids;
        for (const auto& unit : lookup.Candidates) ids << unit->Id();
        QCOMPARE(ids, candidates);
        // The refusal names every candidate with its name and id.
        QCOMPARE(lookup.Problem.isEmpty(), candidates.isEmpty());
        for (const auto& unit : lookup.Candidates) {
            QVERIFY2(lookup.Problem.contains(unit->InstanceName() + " (" + unit->Id() + ")"),
                     qPrintable(lookup.Problem));
        }
    }

    // An address form given out finds its unit again: where names collide it
    // is the id.
    void uniqueAddressFormsFindTheirUnit() {
        FakeNetworkMonitor monitor;
        UnitDirectory directory(monitor);
        AddLab(monitor);
        QStringList forms;
        for (const auto& unit : directory.Units()) {
            const QString form = directory.UniqueAddressForm(unit);
            forms << form;
            QCOMPARE(directory.Find(form).Unit, unit);
        }
        QCOMPARE(forms, (QStringList{"10.0.0.5:41161", "10.0.0.1:41161", "10.0.0.2:41161",
                                     "Commentary_2", "Studio", "Studio_Spare"}));
    }

    // A name text from the network reaches the refusal with its control
    // characters made visible.
    void refusalShowsControlCharacters() {
        FakeNetworkMonitor monitor;
        UnitDirectory directory(monitor);
        monitor.RaiseAdded(MakeDeviceInfo("10.0.0.1", "41161", "Desk\x1b[2J"));
        monitor.RaiseAdded(MakeDeviceInfo("10.0.0.2", "41161", "desk\x1b[2J"));
        const auto lookup = directory.Find("DESK\x1b[2J");
        QCOMPARE(lookup.Candidates.size(), 2);
        QVERIFY(!lookup.Problem.contains(QChar(0x1b)));
    }

    void followsUpdatesAndRemovals() {
        FakeNetworkMonitor monitor;
        UnitDirectory directory(monitor);
        monitor.RaiseAdded(MakeDeviceInfo("10.0.0.1", "41161", "Old"));
        // Same address and port mean the same id, so the update replaces the entry, and the old
        // name no longer finds it.
        monitor.RaiseUpdated(MakeDeviceInfo("10.0.0.1", "41161", "New"));
        QVERIFY(!directory.Find("Old").Unit);
        QVERIFY(directory.Find("New").Unit);
        monitor.RaiseRemoved("10.0.0.1:41161");
        QVERIFY(directory.Units().isEmpty());
    }

    void unsubscribesOnDestruction() {
        FakeNetworkMonitor monitor;
        { UnitDirectory directory(monitor); }
        // The monitor outlives the directory here; a subscription left behind would call into a
        // destroyed object.
        QVERIFY(!monitor.HasSubscribers());
    }
};

QTEST_GUILESS_MAIN(tst_UnitDirectory)
#include "tst_UnitDirectory.moc"
