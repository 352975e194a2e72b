/*
 * Checks how service reports turn into device records, and how a discovery drives its watcher,
 * using a fake watcher and no network. The fixture hands the discovery a factory, keeps a pointer
 * to the watcher that is made, and logs found and prune events in one list so that their order can
 * be compared. Cases raise property sets on the watcher and inspect the resulting records, or call
 * Start, Stop and Refresh and inspect the watcher's status and call counts. Stopping takes two
 * steps: the discovery asks for it, and the test finishes it with CompleteStop, the point at which
 * a refresh prunes and starts again.
 */
#include <QtTest>
#include <stdexcept>

#include "ModelImpl/EnumDiscovery.h"
#include "support/AvahiFakeDeviceWatcher.h"

using namespace KelmControl;
using Model::DeviceInfoPtr;
using ModelImpl::EnumDiscovery;
using Platform::DevicePropertySet;
using Platform::DeviceWatcherStatus;
using Testing::FakeDeviceWatcher;

// Lets the status be a column type for addColumn and QFETCH. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Platform::DeviceWatcherStatus)

namespace {

// An EnumDiscovery over a fake watcher, with everything it raises recorded in order.
struct Fixture {
    // Not owned: the factory gives the watcher to the discovery, so this is usable while the
    // discovery lives. The same watcher serves later restarts.
    FakeDeviceWatcher* watcher = nullptr;
    std::unique_ptr<EnumDiscovery> discovery;
    // One list for both events, as two separate ones could not show whether a prune came before or
    // after a record.
    QStringList log;
    QList<DeviceInfoPtr> records;

    // The discovery calls the factory while it is being constructed, so watcher is set by the time
    // a test has its fixture. The callbacks capture this, so the fixture must stay where it was
    // built.
    Fixture() {
        discovery = std::make_unique<EnumDiscovery>([this](const QString& filter,
                                                           const QStringList& properties,
                                                           Platform::DeviceInformationKind kind) {
            auto fake = std::make_unique<FakeDeviceWatcher>(filter, properties, kind);
            // Taken before the return, which moves ownership away.
            watcher = fake.get();
            return fake;
        });
        discovery->OnDeviceFound().Subscribe([this](void* sender, const DeviceInfoPtr& record) {
            // A failed check returns from this handler alone, not from the test. The failure is
            // still recorded, and the record is missing from the log.
            QCOMPARE_NE(record, nullptr);
            // The sender has to be the discovery itself, not the watcher behind it.
            QCOMPARE(sender, discovery.get());
            records.append(record);
            log.append(QStringLiteral("found ") + record->Id());
        });
        discovery->OnPrune().Subscribe([this](void* sender, const Platform::EventArgs&) {
            QCOMPARE(sender, discovery.get());
            log.append(QStringLiteral("prune"));
        });
    }
};

// A complete report that is accepted as it stands, so a case can change one property and put the
// outcome down to that. Address and text attributes are lists, and the port is a 16-bit number.
DevicePropertySet Report(const QString& address = QStringLiteral("192.168.1.20"),
                         const QStringList& text = {QStringLiteral("vid=5175696C6C6D6572"),
                                                    QStringLiteral("model=0000000000000020")}) {
    return {
        {EnumDiscovery::HOSTNAME_PROPERTY, QStringLiteral("unit-7.local")},
        {EnumDiscovery::INSTANCENAME_PROPERTY, QStringLiteral("Commentary 7")},
        {EnumDiscovery::SERVICENAME_PROPERTY, QStringLiteral("_netaudio-cmc._udp")},
        {EnumDiscovery::IPADDRESS_PROPERTY, QStringList{address}},
        {EnumDiscovery::PORTNUMBER_PROPERTY, QVariant::fromValue<quint16>(41161)},
        {EnumDiscovery::TEXTATTRIBUTES_PROPERTY, text},
    };
}

}  // namespace

// Cases share no state: each builds its own fixture, and a slot ending in _data supplies the rows
// for the slot of the same name.
class tst_EnumDiscovery : public QObject {
    Q_OBJECT

private slots:
    void createsTheWatcherWithTheServiceFilter() {
        Fixture f;
        // Compared as a whole string, so a change in spacing, quoting or the order of the clauses
        // fails here.
        QCOMPARE(f.watcher->Filter,
                 QStringLiteral("System.Devices.AepService.ProtocolId:={4526e8c1-8aac-4153-9b16-"
                                "55e86ada0e54} AND System.Devices.Dnssd.Domain:=\"local\" AND "
                                "System.Devices.Dnssd.ServiceName:=\"_netaudio-cmc._udp\""));
        // List comparison covers the order of the properties as well as their names.
        const QStringList expected{
            QStringLiteral("System.Devices.Dnssd.HostName"),
            QStringLiteral("System.Devices.Dnssd.InstanceName"),
            QStringLiteral("System.Devices.Dnssd.ServiceName"),
            QStringLiteral("System.Devices.IpAddress"),
            QStringLiteral("System.Devices.Dnssd.PortNumber"),
            QStringLiteral("System.Devices.Dnssd.TextAttributes"),
        };
        QCOMPARE(f.watcher->Properties, expected);
        // Compared as a number, which pins the enumerator's value and not just its name.
        QCOMPARE(static_cast<int>(f.watcher->Kind), 7);
        QCOMPARE(f.watcher->Status(), DeviceWatcherStatus::Created);
        // Constructing the discovery creates the watcher but leaves it unstarted.
        QCOMPARE(f.watcher->StartCalls, 0);
    }

    void startAndStopDriveTheWatcher() {
        Fixture f;
        f.discovery->Start();
        QCOMPARE(f.watcher->Status(), DeviceWatcherStatus::Started);
        f.discovery->Stop();
        // Stop merely requests the end; the watcher stays in Stopping until the test completes it.
        QCOMPARE(f.watcher->Status(), DeviceWatcherStatus::Stopping);
        QVERIFY(f.watcher->CompleteStop());
        QCOMPARE(f.watcher->StartCalls, 1);
        // A plain stop raises no prune, and the single start call above shows it brings no restart
        // either.
        QVERIFY(f.log.isEmpty());
        f.discovery->Start();
        QCOMPARE(f.watcher->Status(), DeviceWatcherStatus::Started);
    }

    void aRefusedStartReachesTheCaller() {
        Fixture f;
        f.discovery->Start();
        // The watcher refuses a second start while it is running, and the exception passes through
        // the discovery unchanged.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.discovery->Start());
    }

    // The four states in which a refresh has nothing to restart. The started column is false for
    // Created alone, since the other three follow a start.
    void refreshLeavesAWatcherThatIsNotRunning_data() {
        QTest::addColumn<bool>("started");
        QTest::addColumn<DeviceWatcherStatus>("status");
        QTest::newRow("created") << false << DeviceWatcherStatus::Created;
        QTest::newRow("stopping") << true << DeviceWatcherStatus::Stopping;
        QTest::newRow("stopped") << true << DeviceWatcherStatus::Stopped;
        QTest::newRow("aborted") << true << DeviceWatcherStatus::Aborted;
    }
    void refreshLeavesAWatcherThatIsNotRunning() {
        QFETCH(bool, started);
        QFETCH(DeviceWatcherStatus, status);
        Fixture f;
        if (started) f.discovery->Start();
        // Sets the state directly, without a Stop call, so the stop count below is still zero.
        f.watcher->SetStatus(status);
        // Zero or one depending on the row, so the later check compares with this instead of a
        // constant.
        const int starts = f.watcher->StartCalls;

        f.discovery->Refresh();

        QCOMPARE(f.watcher->StopCalls, 0);
        // False in the stopping row too: that status was set by hand, so no requested stop is
        // waiting to be completed.
        QVERIFY(!f.watcher->CompleteStop());
        QCOMPARE(f.watcher->Status(), status);
        QCOMPARE(f.watcher->StartCalls, starts);
        QVERIFY(f.log.isEmpty());
    }

    // Both rows are running states: a watcher that has finished its first enumeration must be
    // refreshed like one still enumerating.
    void refreshPrunesOnceBeforeTheNewEnumeration_data() {
        QTest::addColumn<bool>("completed");
        QTest::newRow("started") << false;
        QTest::newRow("enumeration completed") << true;
    }
    void refreshPrunesOnceBeforeTheNewEnumeration() {
        QFETCH(bool, completed);
        Fixture f;
        f.discovery->Start();
        f.watcher->RaiseAdded(Report(QStringLiteral("10.0.0.1")));
        if (completed) f.watcher->RaiseEnumerationCompleted();

        f.discovery->Refresh();
        // Refresh returns with the stop merely requested; the restart hangs on its completion.
        QCOMPARE(f.watcher->Status(), DeviceWatcherStatus::Stopping);
        QVERIFY(f.log.size() == 1);  // nothing before the watcher has stopped
        // Completing the stop leads to the prune and then the new start, both before this call
        // returns.
        QVERIFY(f.watcher->CompleteStop());
        QCOMPARE(f.watcher->Status(), DeviceWatcherStatus::Started);
        QCOMPARE(f.watcher->StartCalls, 2);
        f.watcher->RaiseAdded(Report(QStringLiteral("10.0.0.1")));
        f.watcher->RaiseAdded(Report(QStringLiteral("10.0.0.2")));

        // The prune has to fall between the two enumerations. The first address appears on both
        // sides of it because a report is announced again even when its address was seen before.
        const QStringList expected{
            QStringLiteral("found 10.0.0.1:41161"),
            QStringLiteral("prune"),
            QStringLiteral("found 10.0.0.1:41161"),
            QStringLiteral("found 10.0.0.2:41161"),
        };
        QCOMPARE(f.log, expected);
    }

    // The second row is the delicate one: a refresh has already asked for a stop and means to
    // start again, and Stop has to cancel that.
    void stopEndsTheCycle_data() {
        QTest::addColumn<bool>("duringRefresh");
        QTest::newRow("while running") << false;
        QTest::newRow("while a refresh is stopping the watcher") << true;
    }
    void stopEndsTheCycle() {
        QFETCH(bool, duringRefresh);
        Fixture f;
        f.discovery->Start();
        if (duringRefresh) f.discovery->Refresh();

        f.discovery->Stop();  // refused by the stopping watcher, taken as done
        QVERIFY(f.watcher->CompleteStop());

        QCOMPARE(f.watcher->Status(), DeviceWatcherStatus::Stopped);
        // Still the first start, so the pending restart was dropped, and the empty log shows that
        // its prune went with it.
        QCOMPARE(f.watcher->StartCalls, 1);
        QVERIFY(f.log.isEmpty());
        f.discovery->Refresh();
        // A refresh after Stop does not bring the watcher back.
        QCOMPARE(f.watcher->Status(), DeviceWatcherStatus::Stopped);
        QVERIFY(f.log.isEmpty());
    }

    void extractsTheRecordFields() {
        Fixture f;
        f.discovery->Start();
        DevicePropertySet report = Report();
        // Two addresses, of which the first supplies the record's address and id.
        report[EnumDiscovery::IPADDRESS_PROPERTY] =
            QStringList{QStringLiteral("192.168.1.20"), QStringLiteral("192.168.1.21")};
        f.watcher->RaiseAdded(report);

        QCOMPARE(f.records.size(), 1);
        const DeviceInfoPtr& record = f.records.first();
        // The report said unit-7.local; the last label is cut off.
        QCOMPARE(record->HostName(), QStringLiteral("unit-7"));
        QCOMPARE(record->InstanceName(), QStringLiteral("Commentary 7"));
        QCOMPARE(record->ServiceName(), QStringLiteral("_netaudio-cmc._udp"));
        QCOMPARE(record->Address().DisplayName(), QStringLiteral("192.168.1.20"));
        QCOMPARE(record->Port(), QStringLiteral("41161"));
        // Address and port joined by a colon, the same form in which the log names a record.
        QCOMPARE(record->Id(), QStringLiteral("192.168.1.20:41161"));
        // The optional must hold a value: vid supplies this one and model the next.
        QCOMPARE(record->VendorId(), std::optional<QString>(QStringLiteral("5175696C6C6D6572")));
        QCOMPARE(record->Model(), std::optional<QString>(QStringLiteral("0000000000000020")));
    }

    void unitAddressesGiveARecord_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("loopback") << "127.0.0.1";
        QTest::newRow("other loopback") << "127.0.1.1";
        QTest::newRow("below the multicast range") << "223.255.255.255";
        QTest::newRow("below the broadcast address") << "255.255.255.254";
        QTest::newRow("private") << "10.77.0.21";
    }
    void unitAddressesGiveARecord() {
        QFETCH(QString, address);
        Fixture f;
        f.watcher->RaiseAdded(Report(address));
        QCOMPARE(f.records.size(), 1);
        QCOMPARE(f.records.first()->Id(), address + QStringLiteral(":41161"));
    }

    // The record's port is 41161 whatever the report says: 5004 is ignored, and a report without
    // the property still gives a record, unlike one without a host name.
    void theAdvertisedPortIsNotUsed_data() {
        QTest::addColumn<QVariant>("port");
        QTest::newRow("other port") << QVariant::fromValue<quint16>(5004);
        QTest::newRow("no port") << QVariant();
    }
    void theAdvertisedPortIsNotUsed() {
        QFETCH(QVariant, port);
        Fixture f;
        DevicePropertySet report = Report();
        // An invalid variant stands for the row in which the property is removed altogether.
        if (port.isValid()) {
            report[EnumDiscovery::PORTNUMBER_PROPERTY] = port;
        } else {
            report.remove(EnumDiscovery::PORTNUMBER_PROPERTY);
        }
        f.watcher->RaiseAdded(report);
        QCOMPARE(f.records.size(), 1);
        QCOMPARE(f.records.first()->Port(), QStringLiteral("41161"));
        QVERIFY(f.records.first()->Id().endsWith(QStringLiteral(":41161")));
    }

    // The name is cut at its last dot, so a.b.local becomes a.b and not a. Without a dot it stays
    // whole, and an empty name is still accepted.
    void hostNameLosesItsLastLabel_data() {
        QTest::addColumn<QString>("advertised");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unit-7.local") << "unit-7.local"
                                      << "unit-7";
        QTest::newRow("a.b.local") << "a.b.local"
                                   << "a.b";
        // A dot in first place is not a cut, as that would leave nothing of the name.
        QTest::newRow(".local") << ".local"
                                << ".local";
        QTest::newRow("nodot") << "nodot"
                               << "nodot";
        // The last label is empty here, so just the dot goes.
        QTest::newRow("trailing dot") << "unit."
                                      << "unit";
        QTest::newRow("empty") << ""
                               << "";
    }
    void hostNameLosesItsLastLabel() {
        QFETCH(QString, advertised);
        QFETCH(QString, expected);
        Fixture f;
        DevicePropertySet report = Report();
        report[EnumDiscovery::HOSTNAME_PROPERTY] = advertised;
        f.watcher->RaiseAdded(report);
        QCOMPARE(f.records.size(), 1);
        QCOMPARE(f.records.first()->HostName(), expected);
    }

    // An entry is split at its first equals sign and needs text on both sides of it. One that
    // fails this is skipped without costing the report its record.
    void textAttributesBecomeTheMap_data() {
        QTest::addColumn<QStringList>("text");
        QTest::addColumn<QStringList>("expected");  // key, value, key, value... in key order
        QTest::newRow("well-formed") << QStringList{"vid=5175696C6C6D6572", "model=_0020"}
                                     << QStringList{"model", "_0020", "vid", "5175696C6C6D6572"};
        QTest::newRow("no =") << QStringList{"flag", "a=1"} << QStringList{"a", "1"};
        QTest::newRow("leading =") << QStringList{"=value", "a=1"} << QStringList{"a", "1"};
        QTest::newRow("trailing =") << QStringList{"key=", "a=1"} << QStringList{"a", "1"};
        // Later equals signs belong to the value.
        QTest::newRow("two =") << QStringList{"k=v=w"} << QStringList{"k", "v=w"};
        QTest::newRow("only =") << QStringList{"="} << QStringList{};
        // Spaces are kept in both key and value.
        QTest::newRow("untrimmed") << QStringList{" k = v "} << QStringList{" k ", " v "};
        QTest::newRow("empty list") << QStringList{} << QStringList{};
        // The entry without a value is dropped before keys are compared, so a counts as seen once.
        // Two full entries with one key would refuse the report.
        QTest::newRow("skipped entry does not clash")
            << QStringList{"a=", "a=1"} << QStringList{"a", "1"};
        // Capitals sort before small letters, which puts VID first in the expected list.
        QTest::newRow("keys are case-sensitive")
            << QStringList{"vid=1", "VID=2"} << QStringList{"VID", "2", "vid", "1"};
    }
    void textAttributesBecomeTheMap() {
        QFETCH(QStringList, text);
        QFETCH(QStringList, expected);
        Fixture f;
        f.watcher->RaiseAdded(Report(QStringLiteral("192.168.1.20"), text));
        QCOMPARE(f.records.size(), 1);
        QStringList actual;
        const Model::AttributeMap& map = *f.records.first()->Attributes();
        // Flattens the map in key order, so the comparison does not depend on the order of the
        // entries in the report.
        for (auto it = map.cbegin(); it != map.cend(); ++it) actual << it.key() << it.value();
        QCOMPARE(actual, expected);
    }

    // Rows start from the good report and change one property, apart from the empty set at the
    // end, so a refusal points to that property.
    void reportsThatGiveNoRecord_data() {
        QTest::addColumn<DevicePropertySet>("report");
        const DevicePropertySet good = Report();
        auto without = [&](const QString& name) {
            // Works on a copy, so one row's change does not carry over into the next.
            DevicePropertySet r = good;
            r.remove(name);
            return r;
        };
        auto with = [&](const QString& name, const QVariant& value) {
            DevicePropertySet r = good;
            r[name] = value;
            return r;
        };
        // A repeated key refuses the whole report, even though both entries hold the same value.
        QTest::newRow("repeated key")
            << with(EnumDiscovery::TEXTATTRIBUTES_PROPERTY, QStringList{"vid=1", "vid=1"});
        QTest::newRow("empty address list")
            << with(EnumDiscovery::IPADDRESS_PROPERTY, QStringList{});
        QTest::newRow("address that is no host name")
            << with(EnumDiscovery::IPADDRESS_PROPERTY, QStringList{"not an address!"});
        QTest::newRow("multicast address")
            << with(EnumDiscovery::IPADDRESS_PROPERTY, QStringList{"224.0.0.251"});
        QTest::newRow("the units' own group")
            << with(EnumDiscovery::IPADDRESS_PROPERTY, QStringList{"239.254.50.123"});
        QTest::newRow("top of the multicast range")
            << with(EnumDiscovery::IPADDRESS_PROPERTY, QStringList{"239.255.255.255"});
        QTest::newRow("limited broadcast")
            << with(EnumDiscovery::IPADDRESS_PROPERTY, QStringList{"255.255.255.255"});
        QTest::newRow("unspecified address")
            << with(EnumDiscovery::IPADDRESS_PROPERTY, QStringList{"0.0.0.0"});
        // The first address decides: a usable one further down the list is not tried.
        QTest::newRow("multicast first, a unit address after")
            << with(EnumDiscovery::IPADDRESS_PROPERTY, QStringList{"224.0.0.1", "10.0.0.1"});
        // The same address is accepted inside a list, so it is the type of the property that is
        // refused, with no conversion from text.
        QTest::newRow("address as text, not a list")
            << with(EnumDiscovery::IPADDRESS_PROPERTY, QStringLiteral("192.168.1.20"));
        QTest::newRow("text attributes as text")
            << with(EnumDiscovery::TEXTATTRIBUTES_PROPERTY, QStringLiteral("vid=1"));
        QTest::newRow("host name not text") << with(EnumDiscovery::HOSTNAME_PROPERTY, 7);
        // The key is present but its value is invalid, which is treated like the missing property
        // below.
        QTest::newRow("absent instance name")
            << with(EnumDiscovery::INSTANCENAME_PROPERTY, QVariant());
        QTest::newRow("no host name") << without(EnumDiscovery::HOSTNAME_PROPERTY);
        QTest::newRow("no instance name") << without(EnumDiscovery::INSTANCENAME_PROPERTY);
        QTest::newRow("no service name") << without(EnumDiscovery::SERVICENAME_PROPERTY);
        QTest::newRow("no address") << without(EnumDiscovery::IPADDRESS_PROPERTY);
        QTest::newRow("no text attributes") << without(EnumDiscovery::TEXTATTRIBUTES_PROPERTY);
        QTest::newRow("empty set") << DevicePropertySet{};
    }
    void reportsThatGiveNoRecord() {
        QFETCH(DevicePropertySet, report);
        Fixture f;
        f.discovery->Start();
        f.watcher->RaiseAdded(report);
        // Updates go through the same checks as additions, so both ways in are tried with the bad
        // report.
        f.watcher->RaiseUpdated(report);
        QVERIFY(f.log.isEmpty());
        f.watcher->RaiseAdded(Report());  // the same fixture still accepts a good one
        QCOMPARE(f.records.size(), 1);
    }

    // Reports are not merged: an update with the same content as the addition gives a second
    // record.
    void everyReportIsANewRecord() {
        Fixture f;
        f.watcher->RaiseAdded(Report());
        f.watcher->RaiseUpdated(Report());
        QCOMPARE(f.records.size(), 2);
        QVERIFY(f.records[0] != f.records[1]);
        // The attribute maps are separate objects too, even though both came from the same text.
        QVERIFY(f.records[0]->Attributes() != f.records[1]->Attributes());
        // Equals tells the two apart although their reports were identical, so comparing ids is
        // the way to match a unit across reports.
        QVERIFY(!f.records[0]->Equals(f.records[1].get()));
    }

    // A removal takes back no record and raises no prune, and the end of an enumeration neither
    // stops nor restarts the watcher.
    void removalAndCompletionChangeNothing() {
        Fixture f;
        f.discovery->Start();
        f.watcher->RaiseAdded(Report(), QStringLiteral("unit"));
        // Uses the id given to RaiseAdded, so the removal concerns the unit that was just found.
        f.watcher->RaiseRemoved(QStringLiteral("unit"));
        f.watcher->RaiseEnumerationCompleted();
        QCOMPARE(f.log, QStringList{QStringLiteral("found 192.168.1.20:41161")});
        QCOMPARE(f.watcher->StopCalls, 0);
        QCOMPARE(f.watcher->StartCalls, 1);
        QCOMPARE(f.watcher->Status(), DeviceWatcherStatus::EnumerationCompleted);
    }
};

// The guiless main creates a core application, so the cases run without a display.
QTEST_GUILESS_MAIN(tst_EnumDiscovery)
#include "tst_EnumDiscovery.moc"
