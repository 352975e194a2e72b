/*
 * Exercises the discovery record on its own: the id built from address and port, the vendor and
 * model values derived from the attribute map, equality, and the hash. Two helpers build a map and
 * a record with defaults, so a case spells out only the fields it is about. Each table-driven test
 * reads its rows from the slot of the same name ending in _data. The map is handed over as a
 * shared pointer, and several cases depend on whether two records hold the same map or merely
 * equal ones.
 */
#include <QTest>

#include "Common/Defs.h"
#include "Model/DeviceDiscoveryInformation.h"
#include "Platform/HostName.h"

using namespace KelmControl;
using KelmControl::Model::AttributeMap;
using KelmControl::Model::AttributeMapPtr;
using KelmControl::Model::DeviceDiscoveryInformation;

namespace {

// Each call makes a new map, so two calls with equal entries give equal contents behind different
// pointers. The equality tests depend on that difference.
AttributeMapPtr Attributes(std::initializer_list<std::pair<QString, QString>> entries) {
    auto map = std::make_shared<AttributeMap>();
    for (const auto& [key, value] : entries) map->insert(key, value);
    return map;
}

// The pointer is moved on, not the map copied, so two records made from one pointer share one map.
// With the defaults only the attributes vary between calls.
DeviceDiscoveryInformation Record(AttributeMapPtr attributes,
                                  const QString& address = QStringLiteral("192.168.1.20"),
                                  const QString& port = Common::Defs::DefaultUnicastPort,
                                  const QString& instance = QStringLiteral("Booth 1")) {
    return DeviceDiscoveryInformation(QStringLiteral("kelm-booth1"), instance,
                                      QStringLiteral("_netaudio-cmc._udp"),
                                      Platform::HostName(address), port, std::move(attributes));
}

}  // namespace

class tst_DeviceDiscoveryInformation : public QObject {
    Q_OBJECT

private slots:
    void construction();
    void makeId_data();
    void makeId();
    void vendor_data();
    void vendor();
    void model_data();
    void model();
    void equalityOfAbsentAndSame();
    void equality_data();
    void equality();
    void attributesCompareByIdentity();
    void ignoredFieldsTakeNoPart();
    void equalIdsHashAlike();
};

void tst_DeviceDiscoveryInformation::construction() {
    const auto attributes =
        Attributes({{"vid", "5175696c6c6d6572"}, {"model", "0000000000000020"}});
    // Written out instead of using Record, because the text parameters have the same type and
    // swapping two of them would still compile. Distinct values tie each accessor to its argument.
    const DeviceDiscoveryInformation record(
        QStringLiteral("kelm-booth1"), QStringLiteral("Booth 1"),
        QStringLiteral("_netaudio-cmc._udp"), Platform::HostName(QStringLiteral("192.168.1.20")),
        QStringLiteral("41161"), attributes);
    QCOMPARE(record.HostName(), QStringLiteral("kelm-booth1"));
    QCOMPARE(record.InstanceName(), QStringLiteral("Booth 1"));
    QCOMPARE(record.ServiceName(), QStringLiteral("_netaudio-cmc._udp"));
    QCOMPARE(record.Address().DisplayName(), QStringLiteral("192.168.1.20"));
    QCOMPARE(record.Port(), QStringLiteral("41161"));
    // Compares the raw pointers: the record has to hold the caller's map itself, since an equal
    // copy would break comparison by identity.
    QCOMPARE(record.Attributes().get(), attributes.get());
    QCOMPARE(record.Id(), QStringLiteral("192.168.1.20:41161"));
    // A new record starts at the maximum, so both values are 3.
    QCOMPARE(record.TimeToLive(), 3);
    QCOMPARE(DeviceDiscoveryInformation::MaxTimeToLive, 3);
    // The vid went in with lower-case letters, and the value read back is its upper-case form.
    QCOMPARE(record.VendorId(), std::optional<QString>(Common::Defs::QmVendorId));
    QCOMPARE(record.Model(), std::optional<QString>(Common::Defs::KelmModelId1));
}

void tst_DeviceDiscoveryInformation::makeId_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("id");
    QTest::newRow("IPv4") << "192.168.1.20"
                          << "41161"
                          << "192.168.1.20:41161";
    // The id uses the display form of the address, not the text given. Leading zeros are dropped
    // and the parts are read as decimal: 010 becomes 10, not 8.
    QTest::newRow("IPv4 display form") << "010.000.000.001"
                                       << "41161"
                                       << "10.0.0.1:41161";
    // The port is never parsed or trimmed here, so the leading space and zeros end up in the id.
    QTest::newRow("port kept as text") << "10.77.0.5"
                                       << " 0041161"
                                       << "10.77.0.5: 0041161";
    // The colon is written even when nothing follows it.
    QTest::newRow("empty port") << "10.77.0.5"
                                << ""
                                << "10.77.0.5:";
    // No brackets are put around an IPv6 address, so the first colon of an id is not necessarily
    // the one before the port.
    QTest::newRow("IPv6") << "fe80::1"
                          << "41161"
                          << "fe80::1:41161";
    // Unlike a numeric address, a name passes through unchanged, capital letters included.
    QTest::newRow("domain name") << "Kelm.local"
                                 << "41161"
                                 << "Kelm.local:41161";
}

void tst_DeviceDiscoveryInformation::makeId() {
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, id);
    const Platform::HostName host(address);
    QCOMPARE(DeviceDiscoveryInformation::MakeId(host, port), id);
    // The static function and the constructor must agree, so that an id made from a bare address
    // and port matches the one a record carries.
    QCOMPARE(Record(Attributes({}), address, port).Id(), id);
}

void tst_DeviceDiscoveryInformation::vendor_data() {
    QTest::addColumn<AttributeMapPtr>("attributes");
    QTest::addColumn<std::optional<QString>>("vendor");
    using V = std::optional<QString>;
    QTest::newRow("vid lower case")
        << Attributes({{"vid", "5175696c6c6d6572"}}) << V(QStringLiteral("5175696C6C6D6572"));
    QTest::newRow("vid beats mf") << Attributes({{"vid", "abc"}, {"mf", "quillmer"}})
                                  << V(QStringLiteral("ABC"));
    // Presence decides, not content: an empty vid still wins over mf and gives an empty string,
    // which differs from no value at all.
    QTest::newRow("empty vid beats mf")
        << Attributes({{"vid", ""}, {"mf", "quillmer"}}) << V(QString(""));
    QTest::newRow("mf only") << Attributes({{"mf", "quillmer"}}) << V(QStringLiteral("QUILLMER"));
    QTest::newRow("neither") << Attributes({{"model", "x"}}) << V();
    QTest::newRow("no attributes") << Attributes({}) << V();
    // Attribute keys are matched with their case, so VID and Mf count as missing although their
    // values would be usable.
    QTest::newRow("keys in other case") << Attributes({{"VID", "abc"}, {"Mf", "def"}}) << V();
    // Only the letter case changes; surrounding spaces survive, so " ab " becomes " AB ".
    QTest::newRow("white space kept") << Attributes({{"vid", " ab "}}) << V(QStringLiteral(" AB "));
}

void tst_DeviceDiscoveryInformation::vendor() {
    QFETCH(AttributeMapPtr, attributes);
    QFETCH(std::optional<QString>, vendor);
    // Comparing optionals keeps "no vendor" apart from "vendor is empty", which a comparison of
    // plain strings could blur.
    QCOMPARE(Record(attributes).VendorId(), vendor);
}

void tst_DeviceDiscoveryInformation::model_data() {
    QTest::addColumn<AttributeMapPtr>("attributes");
    QTest::addColumn<std::optional<QString>>("model");
    using V = std::optional<QString>;
    QTest::newRow("one underscore")
        << Attributes({{"model", "_0000000000000020"}}) << V(Common::Defs::KelmModelId1);
    // The whole run of leading underscores goes, not just the first one: four are removed here and
    // the 16 digits remain.
    QTest::newRow("many underscores")
        << Attributes({{"model", "____0000000000000020"}}) << V(Common::Defs::KelmModelId1);
    QTest::newRow("no underscore")
        << Attributes({{"model", "0000000000000021"}}) << V(Common::Defs::KelmModelId2);
    // Stripping stops at the first other character, so the two underscores at the end stay.
    QTest::newRow("trailing kept")
        << Attributes({{"model", "__0020__"}}) << V(QStringLiteral("0020__"));
    QTest::newRow("inner kept") << Attributes({{"model", "_a_b"}}) << V(QStringLiteral("a_b"));
    // Nothing is left after stripping, yet the model counts as present: the result is an empty
    // string, not an absent value.
    QTest::newRow("only underscores") << Attributes({{"model", "___"}}) << V(QString(""));
    QTest::newRow("case kept") << Attributes({{"model", "_abC"}}) << V(QStringLiteral("abC"));
    // The text starts with a space, so the underscore behind it is not leading and stays.
    QTest::newRow("space before underscore")
        << Attributes({{"model", " _x"}}) << V(QStringLiteral(" _x"));
    QTest::newRow("absent") << Attributes({{"vid", "x"}}) << V();
    QTest::newRow("key in other case") << Attributes({{"Model", "x"}}) << V();
}

void tst_DeviceDiscoveryInformation::model() {
    QFETCH(AttributeMapPtr, attributes);
    QFETCH(std::optional<QString>, model);
    QCOMPARE(Record(attributes).Model(), model);
}

void tst_DeviceDiscoveryInformation::equalityOfAbsentAndSame() {
    const auto record = Record(Attributes({}));
    QVERIFY(DeviceDiscoveryInformation::Equal(&record, &record));
    QVERIFY(record.Equals(&record));
    // A null on one side only means unequal, whichever side it is on. Two nulls are equal, which
    // only the static form can express.
    QVERIFY(!DeviceDiscoveryInformation::Equal(&record, nullptr));
    QVERIFY(!DeviceDiscoveryInformation::Equal(nullptr, &record));
    QVERIFY(!record.Equals(nullptr));
    QVERIFY(DeviceDiscoveryInformation::Equal(nullptr, nullptr));
}

// Each row that expects false changes exactly one field of the base record, so a failing row names
// the field that was left out of the comparison.
void tst_DeviceDiscoveryInformation::equality_data() {
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<QString>("instanceName");
    QTest::addColumn<QString>("serviceName");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("equal");

    const QString h = QStringLiteral("kelm-booth1");
    const QString i = QStringLiteral("Booth 1");
    const QString s = QStringLiteral("_netaudio-cmc._udp");
    const QString a = QStringLiteral("192.168.1.20");
    const QString p = QStringLiteral("41161");
    QTest::newRow("all same") << h << i << s << a << p << true;
    // Addresses are compared after parsing: 001 and 020 read as 1 and 20, so the two texts mean
    // one address.
    QTest::newRow("address in another form") << h << i << s << "192.168.001.020" << p << true;
    QTest::newRow("host name") << "kelm-booth2" << i << s << a << p << false;
    QTest::newRow("host name case") << "Kelm-booth1" << i << s << a << p << false;
    QTest::newRow("instance name") << h << "Booth 2" << s << a << p << false;
    QTest::newRow("instance name case") << h << "booth 1" << s << a << p << false;
    QTest::newRow("service name") << h << i << "_other._udp" << a << p << false;
    QTest::newRow("address") << h << i << s << "192.168.1.21" << p << false;
    QTest::newRow("port") << h << i << s << a << "41162" << false;
}

void tst_DeviceDiscoveryInformation::equality() {
    QFETCH(QString, hostName);
    QFETCH(QString, instanceName);
    QFETCH(QString, serviceName);
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(bool, equal);

    // Both records must share this one map. With a map each, every row would come out unequal and
    // the rows expecting true would fail.
    const auto shared = Attributes({{"vid", "x"}});
    const DeviceDiscoveryInformation base(QStringLiteral("kelm-booth1"), QStringLiteral("Booth 1"),
                                          QStringLiteral("_netaudio-cmc._udp"),
                                          Platform::HostName(QStringLiteral("192.168.1.20")),
                                          QStringLiteral("41161"), shared);
    const DeviceDiscoveryInformation other(hostName, instanceName, serviceName,
                                           Platform::HostName(address), port, shared);
    QCOMPARE(DeviceDiscoveryInformation::Equal(&base, &other), equal);
    // Equality has to give the same answer with the sides swapped.
    QCOMPARE(DeviceDiscoveryInformation::Equal(&other, &base), equal);
    QCOMPARE(base.Equals(&other), equal);
}

void tst_DeviceDiscoveryInformation::attributesCompareByIdentity() {
    const auto first = Attributes({{"vid", "x"}, {"model", "y"}});
    const auto second = Attributes({{"vid", "x"}, {"model", "y"}});
    // Shows first that the contents are equal, so the inequality below can only come from the two
    // maps being separate objects.
    QCOMPARE(*first, *second);

    const auto a = Record(first);
    const auto b = Record(second);
    QVERIFY(!DeviceDiscoveryInformation::Equal(&a, &b));
    QVERIFY(!a.Equals(&b));

    const auto c = Record(first);
    QVERIFY(DeviceDiscoveryInformation::Equal(&a, &c));
    QVERIFY(a.Equals(&c));
}

void tst_DeviceDiscoveryInformation::ignoredFieldsTakeNoPart() {
    // Both records share one map but were built from different contents of
    // it, so they differ in VendorId, Model and TimeToLive only.
    auto map = std::make_shared<AttributeMap>();
    map->insert(QStringLiteral("vid"), QStringLiteral("abc"));
    const auto first = Record(map);
    // Changes the map that the first record already holds. Its vendor still reads ABC below,
    // because the derived values are taken at construction and do not follow later changes.
    map->insert(QStringLiteral("vid"), QStringLiteral("def"));
    map->insert(QStringLiteral("model"), QStringLiteral("_m"));
    auto second = Record(map);
    QCOMPARE(first.VendorId(), std::optional<QString>(QStringLiteral("ABC")));
    QCOMPARE(second.VendorId(), std::optional<QString>(QStringLiteral("DEF")));
    QVERIFY(!first.Model().has_value());
    QCOMPARE(second.Model(), std::optional<QString>(QStringLiteral("m")));

    // Negative values are stored as given, without clamping to zero.
    second.SetTimeToLive(-2);
    QCOMPARE(second.TimeToLive(), -2);
    QVERIFY(DeviceDiscoveryInformation::Equal(&first, &second));
    QVERIFY(second.Equals(&first));
}

void tst_DeviceDiscoveryInformation::equalIdsHashAlike() {
    const auto a = Record(Attributes({}), QStringLiteral("10.0.0.1"), QStringLiteral("41161"),
                          QStringLiteral("one"));
    const auto b = Record(Attributes({{"vid", "x"}}), QStringLiteral("010.0.0.1"),
                          QStringLiteral("41161"), QStringLiteral("two"));
    QCOMPARE(a.Id(), b.Id());
    QVERIFY(!a.Equals(&b));
    QCOMPARE(a.GetHashCode(), b.GetHashCode());
}

// Runs the slots under an application object without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(tst_DeviceDiscoveryInformation)
#include "tst_DeviceDiscoveryInformation.moc"
