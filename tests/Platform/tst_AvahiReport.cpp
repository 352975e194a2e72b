/*
 * Checks how a discovered DNS-SD service is turned into an instance id and a set of properties.
 * The id tests feed pairs of names and interfaces chosen to collide under careless formatting or
 * decoding, and expect different ids. The property tests build Avahi text lists by hand, convert
 * them and free them before looking at the result. Names, host names and text items come from the
 * network, so they must pass through unaltered even when they contain percent markers or markup.
 */
#include <avahi-common/address.h>
#include <avahi-common/strlst.h>

#include <QtTest>

#include "Platform/AvahiReport.h"

using namespace KelmControl::Platform;

namespace {

const char* const TYPE = "_netaudio-cmc._udp";
const char* const DOMAIN = "local";

// A list whose items run in the given order from its head.
AvahiStringList* HeadFirst(const QList<QByteArray>& items) {
    // Avahi adds at the head, so the items go in from last to first: for {a=1, b=2}, b=2 is added
    // first and a=1 then lands in front of it. The caller owns the list and must free it.
    AvahiStringList* list = nullptr;
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        list = avahi_string_list_add(list, it->constData());
    }
    return list;
}

// Type and domain stay fixed, so two ids can differ here just by name, interface or protocol.
QString IdOf(const QByteArray& name, int interfaceIndex, int protocol = AVAHI_PROTO_INET) {
    return MakeDnssdInstanceId(interfaceIndex, protocol, name.constData(), TYPE, DOMAIN);
}

}  // namespace

class tst_AvahiReport : public QObject {
    Q_OBJECT

private slots:
    void distinctInstancesGetDistinctIds_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("interfaceIndex");
        QTest::addColumn<QByteArray>("otherName");
        QTest::addColumn<int>("otherInterfaceIndex");
        // The rows with percent markers would collide if the id were built by filling a template
        // in several passes. Were %4 the interface index, the name "Studio%4" on interface 2 would
        // turn into "Studio2" in a later pass.
        QTest::newRow("0 and %5") << QByteArray("0") << 2 << QByteArray("%5") << 2;
        QTest::newRow("Studio2 and Studio%4")
            << QByteArray("Studio2") << 2 << QByteArray("Studio%4") << 2;
        QTest::newRow("%1 and the type")
            << QByteArray("_netaudio-cmc._udp") << 2 << QByteArray("%1") << 2;
        // Both names are on interface 3, so replacing the marker inside the first would give
        // exactly the second.
        QTest::newRow("%4 on another interface") << QByteArray("%4") << 3 << QByteArray("3") << 3;
        // The first name already contains the type, the domain and a "#3/0" ending. Joined without
        // escaping, it could be read as the plain name "a" on interface 3.
        QTest::newRow("a name that reads like an interface suffix")
            << QByteArray("a._netaudio-cmc._udp.local#3/0") << 2 << QByteArray("a") << 3;
        // If a percent sign is escaped as %25, a name that literally holds "%25" must have its own
        // percent escaped as well, or the two would meet.
        QTest::newRow("percent and its encoding") << QByteArray("%") << 2 << QByteArray("%25") << 2;
        // Neither 0xFF nor 0xFE can occur in UTF-8. A lossy decode would turn both into U+FFFD and
        // merge the two names.
        QTest::newRow("bytes that are not UTF-8")
            << QByteArray("Studio\xff") << 2 << QByteArray("Studio\xfe") << 2;
        // EF BF BD is the valid encoding of U+FFFD itself, so a real replacement character must
        // stay apart from a byte that merely decodes to one.
        QTest::newRow("replacement character and a bad byte")
            << QByteArray("Studio\xef\xbf\xbd") << 2 << QByteArray("Studio\xff") << 2;
        QTest::newRow("same name, other interface")
            << QByteArray("Studio") << 2 << QByteArray("Studio") << 3;
    }
    void distinctInstancesGetDistinctIds() {
        QFETCH(QByteArray, name);
        QFETCH(int, interfaceIndex);
        QFETCH(QByteArray, otherName);
        QFETCH(int, otherInterfaceIndex);
        QCOMPARE_NE(IdOf(name, interfaceIndex), IdOf(otherName, otherInterfaceIndex));
        // Neither name changes the other's id: each is what it is alone.
        QCOMPARE(IdOf(name, interfaceIndex), IdOf(name, interfaceIndex));
    }

    // One service may be announced over IPv4 and IPv6 on the same interface; those are two
    // instances.
    void theProtocolIsPartOfTheId() {
        QCOMPARE_NE(IdOf("Studio", 2, AVAHI_PROTO_INET), IdOf("Studio", 2, AVAHI_PROTO_INET6));
    }

    void propertiesKeepOutsideTextsAsTheyStand() {
        AvahiAddress address{};
        QVERIFY(avahi_address_parse("10.77.0.21", AVAHI_PROTO_INET, &address));
        AvahiStringList* text = HeadFirst({"vid=%1", "model=%2%3"});
        const DevicePropertySet p =
            MakeDnssdProperties("%1 <img src='/dev/zero'>", TYPE, "unit-%2.local", &address, 41161,
                                text, TextListOrder::WireOrder);
        // Freed before the checks, so the properties must not point into the list.
        avahi_string_list_free(text);
        QCOMPARE(p.value(DnssdProperty::InstanceName).toString(),
                 QStringLiteral("%1 <img src='/dev/zero'>"));
        QCOMPARE(p.value(DnssdProperty::HostName).toString(), QStringLiteral("unit-%2.local"));
        QCOMPARE(p.value(DnssdProperty::IpAddress).toStringList(),
                 QStringList{QStringLiteral("10.77.0.21")});
        QCOMPARE(p.value(DnssdProperty::TextAttributes).toStringList(),
                 (QStringList{QStringLiteral("vid=%1"), QStringLiteral("model=%2%3")}));
    }

    void textAttributesComeInWireOrder_data() {
        QTest::addColumn<int>("order");
        QTest::newRow("as avahi-client hands them") << int(TextListOrder::WireOrder);
        QTest::newRow("as avahi-core keeps them") << int(TextListOrder::Reversed);
    }
    void textAttributesComeInWireOrder() {
        QFETCH(int, order);
        // Both rows expect a=1 before b=2. For Reversed the list is built with b=2 at its head, so
        // the conversion has to turn it round; for WireOrder it must leave it alone.
        AvahiStringList* text = order == int(TextListOrder::WireOrder) ? HeadFirst({"a=1", "b=2"})
                                                                       : HeadFirst({"b=2", "a=1"});
        // A null address is allowed here and must give an empty address list, as the last check
        // shows.
        const DevicePropertySet p = MakeDnssdProperties("n", TYPE, "h", nullptr, 1, text,
                                                        static_cast<TextListOrder>(order));
        avahi_string_list_free(text);
        QCOMPARE(p.value(DnssdProperty::TextAttributes).toStringList(),
                 (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")}));
        QCOMPARE(p.value(DnssdProperty::IpAddress).toStringList(), QStringList{});
    }
};

QTEST_GUILESS_MAIN(tst_AvahiReport)
#include "tst_AvahiReport.moc"
