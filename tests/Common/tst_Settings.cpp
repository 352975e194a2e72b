#include <QTest>
#include <thread>
#include <vector>

#include "Common/Defs.h"
#include "Common/Settings.h"
#include "support/MemorySettingsStore.h"

using namespace KelmControl;
using KelmControl::Common::Settings;
using KelmControl::Testing::MemorySettingsStore;

namespace {

// An invalid QVariant in a row means "no value under the key".
std::shared_ptr<MemorySettingsStore> StoreWith(const QVariant& ip, const QVariant& port) {
    auto store = std::make_shared<MemorySettingsStore>();
    // An invalid value is skipped, which leaves the key absent. A key that is present but holds a
    // null value is a different case, set up by hand in nullValueIsNotText.
    if (ip.isValid()) store->Set(Settings::keyMulticastIp, ip);
    if (port.isValid()) store->Set(Settings::keyMulticastPort, port);
    return store;
}

}  // namespace

class tst_Settings : public QObject {
    Q_OBJECT

private slots:
    void fixedValues();
    void firstUse_data();
    void firstUse();
    void nullValueIsNotText();
    void interfacesAtLoad_data();
    void interfacesAtLoad();
    void goodStoredValuesAreNotWrittenAgain();
    void setPortStoresAtOnce();
    void setIpStoresCanonicalText();
    void concurrentFirstUse();
};

void tst_Settings::fixedValues() {
    // The key names are part of the stored format; a renamed key would leave existing values
    // unread.
    QCOMPARE(Settings::keyMulticastIp, QStringLiteral("multicastIp"));
    QCOMPARE(Settings::keyMulticastPort, QStringLiteral("multicastPort"));
    // The same refresh time in two units, 5 s and 5000 ms, so the two constants have to change
    // together.
    QCOMPARE(Settings::NetworkRefreshTimeSeconds, 5u);
    QCOMPARE(Settings::NetworkRefreshTimeMs, 5000u);
    QCOMPARE(Settings::KeepaliveTimeoutMs, 7000u);
    QCOMPARE(Common::Defs::QmVendorId, QStringLiteral("5175696C6C6D6572"));
    // The ids are texts, so their leading zeros are part of the value.
    QCOMPARE(Common::Defs::KelmModelId1, QStringLiteral("0000000000000020"));
    QCOMPARE(Common::Defs::KelmModelId2, QStringLiteral("0000000000000021"));
    // firstUse_data repeats the default address and port as literals, so a new default has to be
    // entered there too.
    QCOMPARE(Common::Defs::DefaultMulticastIp, QStringLiteral("239.254.50.123"));
    QCOMPARE(Common::Defs::DefaultMulticastPort, QStringLiteral("6111"));
    QCOMPARE(Common::Defs::DefaultUnicastPort, QStringLiteral("41161"));
}

void tst_Settings::firstUse_data() {
    QTest::addColumn<QVariant>("storedIp");
    QTest::addColumn<QVariant>("storedPort");
    QTest::addColumn<QString>("ip");            // display text of MulticastIp afterwards
    QTest::addColumn<QString>("port");          // MulticastPort afterwards, also the stored port
    // Compared in order: the address key comes before the port key when both are replaced.
    QTest::addColumn<QStringList>("replaced");  // the keys reported as replaced

    const QVariant none;
    const QString ipDefault = QStringLiteral("239.254.50.123");
    const QString portDefault = QStringLiteral("6111");
    const QStringList nothing;
    const QStringList ipKey{Settings::keyMulticastIp};
    const QStringList portKey{Settings::keyMulticastPort};
    // Gives a QVariant that holds a QString, the type both keys need. Rows about a wrong type
    // build their QVariant directly.
    const auto text = [](const char* value) { return QVariant(QString::fromUtf8(value)); };

    QTest::newRow("empty store") << none << none << ipDefault << portDefault << nothing;
    QTest::newRow("text values") << text("239.1.2.3") << text("6200") << "239.1.2.3"
                                 << "6200" << nothing;
    QTest::newRow("port only") << none << text("6200") << ipDefault << "6200" << nothing;
    QTest::newRow("lowest group") << text("224.0.0.0") << none << "224.0.0.0" << portDefault
                                  << nothing;
    QTest::newRow("highest group")
        << text("239.255.255.255") << none << "239.255.255.255" << portDefault << nothing;
    QTest::newRow("ip leading zeros")
        << text("239.001.002.003") << none << "239.1.2.3" << portDefault << nothing;
    // Unlike the address, the port is normalised in the store as well: "06200" becomes "6200".
    // This does not count as a replacement.
    QTest::newRow("port leading zero") << none << text("06200") << ipDefault << "6200" << nothing;
    QTest::newRow("highest port") << none << text("65535") << ipDefault << "65535" << nothing;

    // 6200 would be a good port, but the type decides: a number or a byte array is refused even if
    // its content would fit.
    QTest::newRow("number under port")
        << none << QVariant(6200) << ipDefault << portDefault << portKey;
    QTest::newRow("bytes under port")
        << none << QVariant(QByteArray("6200")) << ipDefault << portDefault << portKey;
    QTest::newRow("port abc") << none << text("abc") << ipDefault << portDefault << portKey;
    QTest::newRow("port 99999") << none << text("99999") << ipDefault << portDefault << portKey;
    QTest::newRow("port 65536") << none << text("65536") << ipDefault << portDefault << portKey;
    QTest::newRow("port 0") << none << text("0") << ipDefault << portDefault << portKey;
    QTest::newRow("port negative") << none << text("-1") << ipDefault << portDefault << portKey;
    // Empty text is a bad value and is reported, whereas a missing key takes the default silently.
    QTest::newRow("port empty") << none << text("") << ipDefault << portDefault << portKey;
    // The good port beside the bad address is kept, so each key is judged on its own.
    QTest::newRow("number under ip")
        << QVariant(4009636475u) << text("6200") << ipDefault << "6200" << ipKey;
    QTest::newRow("bool under ip") << QVariant(true) << none << ipDefault << portDefault << ipKey;
    QTest::newRow("ip octet out of range")
        << text("239.1.2.300") << none << ipDefault << portDefault << ipKey;
    QTest::newRow("ip not a host name")
        << text("not a host!") << none << ipDefault << portDefault << ipKey;
    QTest::newRow("ip empty") << text("") << none << ipDefault << portDefault << ipKey;
    // A host name is refused at load, because the stored value has to be an IPv4 group address.
    QTest::newRow("ip domain name")
        << text("Mcast.Example") << none << ipDefault << portDefault << ipKey;
    QTest::newRow("ip unicast") << text("10.1.2.3") << none << ipDefault << portDefault << ipKey;
    // This row and the next are the direct neighbours of the accepted range, one address above and
    // one below.
    QTest::newRow("ip above the groups")
        << text("240.0.0.1") << none << ipDefault << portDefault << ipKey;
    QTest::newRow("ip below the groups")
        << text("223.255.255.255") << none << ipDefault << portDefault << ipKey;
    QTest::newRow("ip IPv6 group") << text("ff02::1") << none << ipDefault << portDefault << ipKey;
    QTest::newRow("both bad") << text("10.1.2.3") << text("abc") << ipDefault << portDefault
                              << QStringList{Settings::keyMulticastIp, Settings::keyMulticastPort};
}

void tst_Settings::firstUse() {
    QFETCH(QVariant, storedIp);
    QFETCH(QVariant, storedPort);
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(QStringList, replaced);

    const auto store = StoreWith(storedIp, storedPort);
    // An unrelated key, stored beforehand to show that loading leaves it alone.
    store->Set(QStringLiteral("windowGeometry"), QByteArray("kept"));
    Settings::UseStore(store);

    // The getters run before the store is inspected, so the checks below hold whether loading
    // happens in UseStore or at the first read.
    QCOMPARE(Settings::MulticastIp().DisplayName(), ip);
    QCOMPARE(Settings::MulticastPort(), port);

    // The port is always written back as text.
    const auto writtenPort = store->Get(Settings::keyMulticastPort);
    QVERIFY(writtenPort.has_value());
    QCOMPARE(writtenPort->typeId(), QMetaType::QString);
    QCOMPARE(writtenPort->toString(), port);
    // The address is written only over a value that could not be used.
    QCOMPARE(store->Contains(Settings::keyMulticastIp), storedIp.isValid());
    // An address ends in one of three ways: a bad one is overwritten with the default, a usable
    // one stays exactly as stored, and an absent one stays absent, as the Contains check above
    // shows.
    if (replaced.contains(Settings::keyMulticastIp)) {
        QCOMPARE(*store->Get(Settings::keyMulticastIp), QVariant(ip));
    } else if (storedIp.isValid()) {
        QCOMPARE(*store->Get(Settings::keyMulticastIp), storedIp);
    }
    // Other keys stay as they are.
    QCOMPARE(*store->Get(QStringLiteral("windowGeometry")), QVariant(QByteArray("kept")));

    // Told once: which key, what was stored, what took its place.
    const auto replacements = Settings::TakeReplacements();
    QStringList keys;
    for (const auto& replacement : replacements) {
        keys << replacement.Key;
        const QVariant& stored =
            replacement.Key == Settings::keyMulticastIp ? storedIp : storedPort;
        // The report holds the old value as text, so the number 6200 is given as "6200" and the
        // bool as "true". A type without a text form would be given as an empty string.
        QCOMPARE(replacement.Stored, stored.canConvert<QString>() ? stored.toString() : QString());
        QCOMPARE(replacement.Replacement, replacement.Key == Settings::keyMulticastIp ? ip : port);
    }
    // Also proves that rows with nothing to replace report nothing.
    QCOMPARE(keys, replaced);
    // Taking the replacements empties the list, so a second call finds none.
    QVERIFY(Settings::TakeReplacements().empty());

    // The next run reads back what was written and has nothing to replace.
    Settings::UseStore(store);
    QCOMPARE(Settings::MulticastIp().DisplayName(), ip);
    QCOMPARE(Settings::MulticastPort(), port);
    QVERIFY(Settings::TakeReplacements().empty());
}

void tst_Settings::interfacesAtLoad_data() {
    QTest::addColumn<QVariant>("stored");  // invalid: no value under the key
    QTest::addColumn<QStringList>("interfaces");
    QTest::addColumn<bool>("replaced");

    const auto list = [](std::initializer_list<const char*> names) {
        QStringList out;
        for (const char* name : names) out << QString::fromUtf8(name);
        return out;
    };
    QTest::newRow("none") << QVariant() << QStringList() << false;
    QTest::newRow("two names") << QVariant(list({"eth0", "enp3s0"})) << list({"eth0", "enp3s0"})
                               << false;
    // Plain text counts as a list of one name.
    QTest::newRow("one name as text")
        << QVariant(QStringLiteral("eth0")) << list({"eth0"}) << false;
    QTest::newRow("empty text") << QVariant(QString("")) << QStringList() << false;
    // Empty and repeated entries are tidied away in the result without being reported, and the
    // store keeps the list as it was.
    QTest::newRow("empty entry dropped") << QVariant(list({"eth0", ""})) << list({"eth0"}) << false;
    QTest::newRow("repeated name") << QVariant(list({"eth0", "eth0"})) << list({"eth0"}) << false;
    // 15 characters, the longest interface name Linux allows; the "too long" row has 16.
    QTest::newRow("longest name") << QVariant(QStringLiteral("abcdefghijklmno"))
                                  << list({"abcdefghijklmno"}) << false;
    // One bad name discards the whole list, eth0 included. Keeping the rest would quietly narrow
    // the reception to fewer interfaces than were asked for.
    QTest::newRow("slash") << QVariant(list({"eth0", "../x"})) << QStringList() << true;
    QTest::newRow("too long") << QVariant(QStringLiteral("abcdefghijklmnop")) << QStringList()
                              << true;
    QTest::newRow("white space") << QVariant(QStringLiteral("eth 0")) << QStringList() << true;
    QTest::newRow("colon") << QVariant(QStringLiteral("eth0:1")) << QStringList() << true;
    QTest::newRow("dot dot") << QVariant(QStringLiteral("..")) << QStringList() << true;
    QTest::newRow("number") << QVariant(5) << QStringList() << true;
}

// A list that cannot be used means every interface, and says so once.
void tst_Settings::interfacesAtLoad() {
    QFETCH(QVariant, stored);
    QFETCH(QStringList, interfaces);
    QFETCH(bool, replaced);
    // The address is good and a missing port is not reported, so any replacement found below must
    // come from the interface list.
    const auto store = StoreWith(QVariant(QStringLiteral("239.1.2.3")), QVariant());
    if (stored.isValid()) store->Set(Settings::keyMulticastInterfaces, stored);
    Settings::UseStore(store);

    QCOMPARE(Settings::MulticastInterfaces(), interfaces);
    // A bad interface list does not affect the address.
    QCOMPARE(Settings::MulticastIp().DisplayName(), QStringLiteral("239.1.2.3"));
    const auto replacements = Settings::TakeReplacements();
    QCOMPARE(replacements.size(), replaced ? 1u : 0u);
    if (replaced) {
        QCOMPARE(replacements.front().Key, Settings::keyMulticastInterfaces);
        // The replacement is empty text, standing for the empty list that is written over the bad
        // one.
        QCOMPARE(replacements.front().Replacement, QString());
        QCOMPARE(store->Get(Settings::keyMulticastInterfaces)->toStringList(), QStringList());
    } else if (stored.isValid()) {
        QCOMPARE(*store->Get(Settings::keyMulticastInterfaces), stored);
    }
}

// A key that exists but holds a null QVariant gives the defaults, just like a missing key.
// StoreWith cannot be used here because it skips invalid values.
void tst_Settings::nullValueIsNotText() {
    const auto store = std::make_shared<MemorySettingsStore>();
    store->Set(Settings::keyMulticastIp, QVariant());
    store->Set(Settings::keyMulticastPort, QVariant());
    Settings::UseStore(store);
    QCOMPARE(Settings::MulticastIp().DisplayName(), Common::Defs::DefaultMulticastIp);
    QCOMPARE(Settings::MulticastPort(), Common::Defs::DefaultMulticastPort);
    QCOMPARE(store->Get(Settings::keyMulticastPort)->toString(), QStringLiteral("6111"));
}

void tst_Settings::goodStoredValuesAreNotWrittenAgain() {
    const auto store = std::make_shared<MemorySettingsStore>();
    store->Set(Settings::keyMulticastIp, QStringLiteral("239.1.2.3"));
    store->Set(Settings::keyMulticastPort, QStringLiteral("6300"));
    store->Set(Settings::keyMulticastInterfaces, QStringList{QStringLiteral("eth0")});
    store->ResetWrites();
    Settings::UseStore(store);
    QCOMPARE(Settings::MulticastIp().DisplayName(), QStringLiteral("239.1.2.3"));
    QCOMPARE(Settings::MulticastPort(), QStringLiteral("6300"));
    QCOMPARE(Settings::MulticastInterfaces(), QStringList{QStringLiteral("eth0")});
    QCOMPARE(store->Writes(), 0);
}

void tst_Settings::setPortStoresAtOnce() {
    const auto store = std::make_shared<MemorySettingsStore>();
    Settings::UseStore(store);
    // No separate save step follows: the store must hold the new port as soon as the setter
    // returns.
    Settings::SetMulticastPort(QStringLiteral("6300"));
    QCOMPARE(store->Get(Settings::keyMulticastPort)->toString(), QStringLiteral("6300"));
    QCOMPARE(Settings::MulticastPort(), QStringLiteral("6300"));

    // A later run starts from what was stored.
    Settings::UseStore(store);
    QCOMPARE(Settings::MulticastPort(), QStringLiteral("6300"));
}

void tst_Settings::setIpStoresCanonicalText() {
    const auto store = std::make_shared<MemorySettingsStore>();
    Settings::UseStore(store);

    // The canonical form is lower case and has no trailing dot. The setter takes a host name here,
    // although loading accepts only group addresses.
    Settings::SetMulticastIp(Platform::HostName(QStringLiteral("Group.Example.")));
    QCOMPARE(store->Get(Settings::keyMulticastIp)->toString(), QStringLiteral("group.example"));
    QVERIFY(Settings::MulticastIp() == Platform::HostName(QStringLiteral("group.example")));

    Settings::SetMulticastIp(Platform::HostName(QStringLiteral("239.010.000.001")));
    QCOMPARE(store->Get(Settings::keyMulticastIp)->toString(), QStringLiteral("239.10.0.1"));

    Settings::UseStore(store);
    QCOMPARE(Settings::MulticastIp().DisplayName(), QStringLiteral("239.10.0.1"));
}

void tst_Settings::concurrentFirstUse() {
    // The port is stored as a number, so loading has to replace it and write to the store while
    // eight threads ask for values at once.
    const auto store = StoreWith(QVariant(QStringLiteral("239.9.9.9")), QVariant(6200));
    Settings::UseStore(store);
    // Sized before the threads start, so each thread fills its own element without a lock and the
    // vectors are not reallocated meanwhile.
    std::vector<QString> ports(8);
    std::vector<QString> ips(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // The index is copied because the loop goes on changing it; the vectors can be captured by
        // reference because they outlive the joined threads.
        threads.emplace_back([&, i] {
            ports[i] = Settings::MulticastPort();
            ips[i] = Settings::MulticastIp().DisplayName();
        });
    }
    // All threads are joined before the first check. A failing QCOMPARE returns from the function,
    // and destroying a std::thread that is still joinable ends the program.
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        QCOMPARE(ports[i], QStringLiteral("6111"));
        QCOMPARE(ips[i], QStringLiteral("239.9.9.9"));
    }
    // The default has also reached the store as text, in place of the number 6200.
    QCOMPARE(store->Get(Settings::keyMulticastPort)->toString(), QStringLiteral("6111"));
}

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_Settings.moc"
