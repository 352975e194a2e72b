/*
 * Checks how a directory of units follows a network monitor's added, updated and removed events
 * and how Find resolves text to a unit. An id is matched before a name, and a lookup gives either
 * a unit, or a problem text when the name fits several, or neither.
 */
#include <QTest>

#include "Services/UnitDirectory.h"
#include "support/ViewModelFakes.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using Testing::FakeNetworkMonitor;
using Testing::MakeDeviceInfo;

class tst_UnitDirectory : public QObject {
    Q_OBJECT

private slots:
    void findsByIdNameAndAddressForm() {
        FakeNetworkMonitor monitor;
        UnitDirectory directory(monitor);
        monitor.RaiseAdded(MakeDeviceInfo("10.0.0.1", "41161", "Commentary 1"));
        monitor.RaiseAdded(MakeDeviceInfo("10.0.0.2", "41161", "B"));
        QCOMPARE(directory.Find("10.0.0.2:41161").Unit->InstanceName(), QStringLiteral("B"));
        QCOMPARE(directory.Find("Commentary 1").Unit->Id(), QStringLiteral("10.0.0.1:41161"));
        QCOMPARE(directory.Find("Commentary_1").Unit->Id(), QStringLiteral("10.0.0.1:41161"));
        // Case counts, and in the next check an unknown name leaves the problem text empty, which
        // tells not found apart from ambiguous.
        QVERIFY(!directory.Find("commentary 1").Unit);
        QVERIFY(directory.Find("C").Problem.isEmpty());
    }

    // An id wins over a unit that happens to be named like another's id.
    void idWinsOverName() {
        FakeNetworkMonitor monitor;
        UnitDirectory directory(monitor);
        // The first unit bears the second one's id as its name, so a search by name first would
        // find the wrong unit.
        monitor.RaiseAdded(MakeDeviceInfo("10.0.0.1", "41161", "10.0.0.2:41161"));
        monitor.RaiseAdded(MakeDeviceInfo("10.0.0.2", "41161", "B"));
        QCOMPARE(directory.Find("10.0.0.2:41161").Unit->InstanceName(), QStringLiteral("B"));
    }

    void sameNameIsAmbiguous() {
        FakeNetworkMonitor monitor;
        UnitDirectory directory(monitor);
        monitor.RaiseAdded(MakeDeviceInfo("10.0.0.1", "41161", "Booth"));
        monitor.RaiseAdded(MakeDeviceInfo("10.0.0.2", "41161", "Booth"));
        const auto lookup = directory.Find("Booth");
        QVERIFY(!lookup.Unit);
        QVERIFY(lookup.Problem.contains("10.0.0.1:41161"));
        QVERIFY(lookup.Problem.contains("10.0.0.2:41161"));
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
