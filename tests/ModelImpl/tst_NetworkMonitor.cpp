/*
 * Checks the table of units kept by NetworkMonitor, which is fed by discovery reports and by units
 * added by address. A report sets the record's time to live to 3, each prune cycle lowers it by
 * one, and a discovered unit that falls below zero is removed unless the alive predicate vouches
 * for it. Units added by address are exempt from ageing until they are removed. The fake discovery
 * plays the reports and cycles by hand, and the added, updated and removed events are collected in
 * m_events in the order they arrive.
 */
#include <QtTest>
#include <future>
#include <memory>

#include "Common/Defs.h"
#include "ModelImpl/NetworkMonitor.h"
#include "support/EngineFakes.h"

using namespace KelmControl;
using Model::DeviceInfoPtr;
using Testing::EngineMakeRecord;

namespace {

const QString ADDRESS_A = QStringLiteral("192.168.1.20");
const QString ADDRESS_B = QStringLiteral("192.168.1.21");
// Ids are address, colon, port, and must match what the records made by EngineMakeRecord return
// from Id().
const QString ID_A = QStringLiteral("192.168.1.20:41161");
const QString ID_B = QStringLiteral("192.168.1.21:41161");

// The id is kept beside the record because a removal passes only the id; its record is null.
struct Event {
    QString kind;  // "added", "updated" or "removed"
    DeviceInfoPtr record;
    QString id;
};

}  // namespace

class tst_NetworkMonitor : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Testing::EngineFakeDiscovery> m_discovery;
    std::unique_ptr<ModelImpl::NetworkMonitor> m_monitor;
    std::vector<Event> m_events;

    // The handlers capture this and append to m_events, so the tests can check both the kind and
    // the order of events.
    void Subscribe() {
        m_monitor->OnDeviceAdded().Subscribe([this](void*, const DeviceInfoPtr& r) {
            m_events.push_back({"added", r, r->Id()});
        });
        m_monitor->OnDeviceUpdated().Subscribe([this](void*, const DeviceInfoPtr& r) {
            m_events.push_back({"updated", r, r->Id()});
        });
        m_monitor->OnDeviceRemoved().Subscribe([this](void*, const QString& id) {
            m_events.push_back({"removed", nullptr, id});
        });
    }

    void Prune(int cycles) {
        for (int i = 0; i < cycles; ++i) m_discovery->Prune();
    }

private slots:
    void init() {
        m_discovery = std::make_unique<Testing::EngineFakeDiscovery>();
        m_monitor = std::make_unique<ModelImpl::NetworkMonitor>(
            *m_discovery, [](const Model::DeviceDiscoveryInformation& info) {
                // Records of another vendor are dropped before they reach the table;
                // incompatibleReportIsIgnored depends on this filter.
                return info.VendorId() == Common::Defs::QmVendorId;
            });
        m_events.clear();
        Subscribe();
    }

    void cleanup() {
        // The monitor was built on a reference to the discovery, so it is destroyed first.
        m_monitor.reset();
        m_discovery.reset();
    }

    void controlCallsForwardWithoutTouchingTheTable() {
        const auto record = EngineMakeRecord(ADDRESS_A);
        m_discovery->Report(record);
        m_monitor->StartDiscovery();
        m_monitor->Refresh();
        m_monitor->Refresh();
        m_monitor->StopDiscovery();
        QCOMPARE(m_discovery->Starts(), 1);
        QCOMPARE(m_discovery->Refreshes(), 2);
        QCOMPARE(m_discovery->Stops(), 1);
        // Starting, refreshing and stopping leave the stored unit in place and its time to live at
        // 3; only prune cycles count it down.
        QCOMPARE(m_monitor->GetInfoFor(ID_A), record);
        QCOMPARE(record->TimeToLive(), 3);
    }

    void firstReportIsAnAddition() {
        const auto record = EngineMakeRecord(ADDRESS_A);
        // An odd starting value shows that the monitor sets the time to live itself and does not
        // keep what the record brings.
        record->SetTimeToLive(-5);
        m_discovery->Report(record);
        QCOMPARE(m_events.size(), std::size_t(1));
        QCOMPARE(m_events[0].kind, QStringLiteral("added"));
        QCOMPARE(m_events[0].record, record);
        QCOMPARE(m_monitor->GetInfoFor(ID_A), record);
        QCOMPARE(record->TimeToLive(), 3);
        QCOMPARE(m_monitor->GetInfoFor(ID_B), DeviceInfoPtr{});
    }

    void secondReportOfAStoredId_data() {
        QTest::addColumn<bool>("sameObject");
        QTest::addColumn<QString>("expectedEvent");
        QTest::newRow("new record") << false << QStringLiteral("updated");
        // The kind of event follows the object, not the id: reporting the very object that is
        // stored raises "added" again, while a new object with the same id raises "updated".
        QTest::newRow("stored record again") << true << QStringLiteral("added");
    }

    void secondReportOfAStoredId() {
        QFETCH(bool, sameObject);
        QFETCH(QString, expectedEvent);
        const auto first = EngineMakeRecord(ADDRESS_A);
        m_discovery->Report(first);
        // Brings the time to live from 3 down to 1, so that the value 3 checked at the end proves
        // a renewal.
        Prune(2);
        QCOMPARE(first->TimeToLive(), 1);

        const auto second = sameObject ? first : EngineMakeRecord(ADDRESS_A);
        m_discovery->Report(second);
        QCOMPARE(m_events.size(), std::size_t(2));
        QCOMPARE(m_events[1].kind, expectedEvent);
        QCOMPARE(m_events[1].record, second);
        QCOMPARE(m_monitor->GetInfoFor(ID_A), second);
        QCOMPARE(second->TimeToLive(), 3);
    }

    void incompatibleReportIsIgnored_data() {
        QTest::addColumn<bool>("idStored");
        QTest::newRow("unknown id") << false;
        QTest::newRow("stored id") << true;
    }

    void incompatibleReportIsIgnored() {
        QFETCH(bool, idStored);
        const auto stored = EngineMakeRecord(ADDRESS_A);
        if (idStored) {
            m_discovery->Report(stored);
            Prune(1);
            m_events.clear();
        }
        // Has the id of the stored unit but fails the vendor filter from init. It must neither
        // replace the stored record nor renew it.
        const auto foreign = EngineMakeRecord(ADDRESS_A, QStringLiteral("4F54484552"));
        m_discovery->Report(foreign);
        QVERIFY(m_events.empty());
        QCOMPARE(m_monitor->GetInfoFor(ID_A), idStored ? stored : DeviceInfoPtr{});
        if (idStored) QCOMPARE(stored->TimeToLive(), 2);  // not renewed
    }

    void unreportedUnitAgesOutInTheFourthCycle() {
        int asked = 0;
        m_monitor->SetIsDeviceAlive([&](const QString&) {
            ++asked;
            return false;
        });
        const auto record = EngineMakeRecord(ADDRESS_A);
        m_discovery->Report(record);
        m_events.clear();

        // Counts 3, 2, 1, 0. A unit at 0 is still listed, and the predicate is not asked until the
        // value is negative.
        Prune(3);
        QCOMPARE(m_monitor->GetInfoFor(ID_A), record);
        QCOMPARE(record->TimeToLive(), 0);
        QCOMPARE(asked, 0);
        QVERIFY(m_events.empty());

        // The fourth cycle gives -1: the predicate is asked once, answers false, and the unit
        // goes.
        Prune(1);
        QCOMPARE(asked, 1);
        QCOMPARE(m_monitor->GetInfoFor(ID_A), DeviceInfoPtr{});
        QCOMPARE(m_events.size(), std::size_t(1));
        QCOMPARE(m_events[0].kind, QStringLiteral("removed"));
        QCOMPARE(m_events[0].id, ID_A);

        // A further cycle finds nothing, so the removal is reported once.
        Prune(1);
        QCOMPARE(m_events.size(), std::size_t(1));
    }

    void aliveUnitStaysUntilNoLongerAlive() {
        bool alive = true;
        QList<QString> asked;
        m_monitor->SetIsDeviceAlive([&](const QString& id) {
            asked.append(id);
            return alive;
        });
        const auto record = EngineMakeRecord(ADDRESS_A);
        m_discovery->Report(record);
        m_events.clear();

        // The fourth cycle reaches -1 and asks the predicate, which keeps the unit. The value is
        // not reset and goes on to -2, so the predicate is asked again in the next cycle.
        Prune(4);
        QCOMPARE(m_monitor->GetInfoFor(ID_A), record);
        QCOMPARE(record->TimeToLive(), -1);
        Prune(1);
        QCOMPARE(record->TimeToLive(), -2);
        QCOMPARE(asked, (QList<QString>{ID_A, ID_A}));
        QVERIFY(m_events.empty());

        // The unit was kept only by the predicate, so it is removed in the first cycle that gets
        // false, without a new countdown.
        alive = false;
        Prune(1);
        QCOMPARE(m_monitor->GetInfoFor(ID_A), DeviceInfoPtr{});
        QCOMPARE(m_events.size(), std::size_t(1));
        QCOMPARE(m_events[0].id, ID_A);
    }

    void expiredUnitWithoutPredicateIsRemoved() {
        m_discovery->Report(EngineMakeRecord(ADDRESS_A));
        m_events.clear();
        // With no predicate set, an expired unit is treated as not alive.
        Prune(4);
        QCOMPARE(m_monitor->GetInfoFor(ID_A), DeviceInfoPtr{});
        QCOMPARE(m_events.size(), std::size_t(1));
        QCOMPARE(m_events[0].kind, QStringLiteral("removed"));
    }

    void twoUnitsExpiringTogether() {
        m_monitor->SetIsDeviceAlive([](const QString&) { return false; });
        Prune(1);  // an empty table
        QVERIFY(m_events.empty());

        const auto kept = EngineMakeRecord(QStringLiteral("192.168.1.22"));
        m_discovery->Report(EngineMakeRecord(ADDRESS_A));
        m_discovery->Report(EngineMakeRecord(ADDRESS_B));
        // A and B drop to 1 before the third unit is reported with 3. The two cycles further down
        // take A and B to -1 in the same cycle, and the third only to 1.
        Prune(2);
        m_discovery->Report(kept);
        m_events.clear();
        Prune(2);

        QCOMPARE(m_events.size(), std::size_t(2));
        // A set, because the order in which units expiring in one cycle are reported is not part
        // of what is checked.
        QSet<QString> removed;
        for (const auto& event : m_events) {
            QCOMPARE(event.kind, QStringLiteral("removed"));
            removed.insert(event.id);
        }
        QCOMPARE(removed, (QSet<QString>{ID_A, ID_B}));
        QCOMPARE(m_monitor->GetInfoFor(kept->Id()), kept);
        QCOMPARE(kept->TimeToLive(), 1);
    }

    // Each handler looks the unit up from its own thread and from another
    // one: the second would never finish if the lock were still held.
    void subscribersMayQueryTheMonitor() {
        m_monitor->SetIsDeviceAlive([](const QString&) { return false; });
        struct Lookup {
            DeviceInfoPtr sameThread;
            DeviceInfoPtr otherThread;
            bool otherFinished = false;
        };
        std::vector<Lookup> lookups;
        const auto lookUp = [&](const QString& id) {
            Lookup lookup;
            // launch::async forces a separate thread. A deferred task would run on this one, and
            // could then not show whether another thread is locked out.
            auto other = std::async(std::launch::async, [&] { return m_monitor->GetInfoFor(id); });
            lookup.otherFinished =
                other.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
            // The lookup on this thread comes second and only if the other finished: if the lock
            // were held, calling it here could block the test for good.
            if (lookup.otherFinished) {
                lookup.otherThread = other.get();
                lookup.sameThread = m_monitor->GetInfoFor(id);
            }
            lookups.push_back(lookup);
        };
        m_monitor->OnDeviceAdded().Subscribe(
            [&](void*, const DeviceInfoPtr& r) { lookUp(r->Id()); });
        m_monitor->OnDeviceUpdated().Subscribe(
            [&](void*, const DeviceInfoPtr& r) { lookUp(r->Id()); });
        m_monitor->OnDeviceRemoved().Subscribe([&](void*, const QString& id) { lookUp(id); });

        const auto first = EngineMakeRecord(ADDRESS_A);
        const auto second = EngineMakeRecord(ADDRESS_A);
        m_discovery->Report(first);
        m_discovery->Report(second);
        Prune(4);

        QCOMPARE(lookups.size(), std::size_t(3));
        // The table is changed before the event goes out: the added handler finds the first
        // record, the updated handler already the second, and the removed handler nothing.
        const DeviceInfoPtr expected[] = {first, second, nullptr};
        for (std::size_t i = 0; i < 3; ++i) {
            QVERIFY(lookups[i].otherFinished);
            QCOMPARE(lookups[i].sameThread, expected[i]);
            QCOMPARE(lookups[i].otherThread, expected[i]);
        }
    }

    // Avahi reports a unit once per interface it is seen on: one id, one
    // record, and every interface's report keeps it from ageing out.
    void aUnitReportedOnSeveralInterfacesIsOneUnit() {
        // Two interfaces, each report a new record of the same unit.
        m_discovery->Report(EngineMakeRecord(ADDRESS_A));
        m_discovery->Report(EngineMakeRecord(ADDRESS_A));
        QCOMPARE(m_events.size(), 2u);
        QCOMPARE(m_events[0].kind, QStringLiteral("added"));
        QCOMPARE(m_events[1].kind, QStringLiteral("updated"));
        // Cycles in which only one interface or the other still sees it.
        for (int cycle = 0; cycle < 8; ++cycle) {
            m_discovery->Prune();
            m_discovery->Report(EngineMakeRecord(ADDRESS_A));
        }
        QVERIFY(m_monitor->GetInfoFor(ID_A));
        QCOMPARE(m_monitor->GetInfoFor(ID_A)->TimeToLive(), 3);
        // Gone from both: it ages out once.
        Prune(4);
        QVERIFY(!m_monitor->GetInfoFor(ID_A));
        // Counts only removals, as the loop above has added an update for each report.
        QCOMPARE(std::count_if(m_events.begin(), m_events.end(),
                               [](const Event& e) { return e.kind == QLatin1String("removed"); }),
                 1);
    }

    void aUnitAddedByAddressIsListedAndNeverAgesOut() {
        const auto record = m_monitor->AddManualUnit(Platform::HostName(ADDRESS_A),
                                                     QStringLiteral("41161"), QString());
        QCOMPARE(record->Id(), ID_A);
        QCOMPARE(record->InstanceName(), QStringLiteral("Unit 192.168.1.20"));
        QCOMPARE(record->Port(), QStringLiteral("41161"));
        QCOMPARE(m_monitor->GetInfoFor(ID_A), record);
        QCOMPARE(m_events.size(), 1u);
        QCOMPARE(m_events[0].kind, QStringLiteral("added"));
        QVERIFY(m_monitor->GetManualUnitState(ID_A));
        QVERIFY(!m_monitor->GetManualUnitState(ID_A)->notAnswering);
        QVERIFY(!m_monitor->GetManualUnitState(ID_B));
        // Not alive and never reported: a discovered unit would go in the fourth cycle.
        m_monitor->SetIsDeviceAlive([](const QString&) { return false; });
        // Ten cycles with a predicate that says false would remove a discovered unit; this one
        // stays and raises no event.
        Prune(10);
        QCOMPARE(m_monitor->GetInfoFor(ID_A), record);
        QCOMPARE(m_events.size(), 1u);

        // The prober's finding is an update of the unit.
        m_monitor->SetManualUnitNotAnswering(ID_A, true);
        // The same finding a second time changes nothing, so the event count below is 2 and not 3.
        m_monitor->SetManualUnitNotAnswering(ID_A, true);
        QVERIFY(m_monitor->GetManualUnitState(ID_A)->notAnswering);
        QCOMPARE(m_events.size(), 2u);
        QCOMPARE(m_events[1].kind, QStringLiteral("updated"));
        QCOMPARE(m_monitor->ManualUnits().size(), 1u);
        QCOMPARE(m_monitor->ManualUnits().front().address.DisplayName(), ADDRESS_A);

        // Added again, as every activation of the page does: the same unit.
        QCOMPARE(m_monitor->AddManualUnit(Platform::HostName(ADDRESS_A), QStringLiteral("41161"),
                                          QString()),
                 record);
        QCOMPARE(m_events.back().kind, QStringLiteral("updated"));
        QVERIFY(m_monitor->GetManualUnitState(ID_A)->notAnswering);

        m_monitor->RemoveManualUnit(ID_A);
        QVERIFY(!m_monitor->GetInfoFor(ID_A));
        QVERIFY(!m_monitor->GetManualUnitState(ID_A));
        // Discovery never reported this unit, so taking away the manual entry removes it from the
        // table as well.
        QCOMPARE(m_events.back().kind, QStringLiteral("removed"));
        QVERIFY(m_monitor->ManualUnits().empty());
    }

    // Added by address, then reported by DNS-SD (or the other way round):
    // one unit, with the reported record, still kept while it is added.
    void addedAndDiscoveredMerge_data() {
        QTest::addColumn<bool>("discoveredFirst");
        QTest::newRow("added, then discovered") << false;
        QTest::newRow("discovered, then added") << true;
    }
    void addedAndDiscoveredMerge() {
        QFETCH(bool, discoveredFirst);
        const auto discovered = EngineMakeRecord(ADDRESS_A);
        if (discoveredFirst) m_discovery->Report(discovered);
        m_monitor->AddManualUnit(Platform::HostName(ADDRESS_A), QStringLiteral("41161"),
                                 QStringLiteral("Booth C"));
        if (!discoveredFirst) m_discovery->Report(discovered);
        // The order of the two sources does not matter: the first raises "added" and the second
        // "updated".
        QCOMPARE(m_events.size(), 2u);
        QCOMPARE(m_events[0].kind, QStringLiteral("added"));
        QCOMPARE(m_events[1].kind, QStringLiteral("updated"));
        // The discovered record wins both ways: it replaces the one made from the address, and is
        // not replaced when the address is added later.
        QCOMPARE(m_monitor->GetInfoFor(ID_A), discovered);
        QVERIFY(m_monitor->GetManualUnitState(ID_A));

        // While added, it outlives its DNS-SD reports.
        m_monitor->SetIsDeviceAlive([](const QString&) { return false; });
        // Two cycles more than a discovered unit would last with this predicate.
        Prune(6);
        QCOMPARE(m_monitor->GetInfoFor(ID_A), discovered);

        // Removed by the operator, it ages as a discovered unit from now on.
        m_discovery->Report(discovered);
        m_monitor->RemoveManualUnit(ID_A);
        // An update and not a removal, because discovery still knows the unit; only its manual
        // state is gone.
        QCOMPARE(m_events.back().kind, QStringLiteral("updated"));
        QVERIFY(!m_monitor->GetManualUnitState(ID_A));
        // Three cycles bring it to 0, where it is still listed; the fourth removes it like any
        // other discovered unit.
        Prune(3);
        QVERIFY(m_monitor->GetInfoFor(ID_A));
        Prune(1);
        QVERIFY(!m_monitor->GetInfoFor(ID_A));
        QCOMPARE(m_events.back().kind, QStringLiteral("removed"));
    }
};

// Runs the slots under a QCoreApplication, without a GUI. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_NetworkMonitor)
#include "tst_NetworkMonitor.moc"
