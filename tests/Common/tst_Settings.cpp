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
    void setPortStoresAtOnce();
    void setIpStoresCanonicalText();
    void concurrentFirstUse();
};

void tst_Settings::fixedValues() {
    QCOMPARE(Settings::keyMulticastIp, QStringLiteral("multicastIp"));
    QCOMPARE(Settings::keyMulticastPort, QStringLiteral("multicastPort"));
    QCOMPARE(Settings::NetworkRefreshTimeSeconds, 5u);
    QCOMPARE(Settings::NetworkRefreshTimeMs, 5000u);
    QCOMPARE(Settings::KeepaliveTimeoutMs, 7000u);
    QCOMPARE(Common::Defs::QmVendorId, QStringLiteral("5175696C6C6D6572"));
    QCOMPARE(Common::Defs::KelmModelId1, QStringLiteral("0000000000000020"));
    QCOMPARE(Common::Defs::KelmModelId2, QStringLiteral("0000000000000021"));
    QCOMPARE(Common::Defs::DefaultMulticastIp, QStringLiteral("239.254.50.123"));
    QCOMPARE(Common::Defs::DefaultMulticastPort, QStringLiteral("6111"));
    QCOMPARE(Common::Defs::DefaultUnicastPort, QStringLiteral("41161"));
}

void tst_Settings::firstUse_data() {
    QTest::addColumn<QVariant>("storedIp");
    QTest::addColumn<QVariant>("storedPort");
    QTest::addColumn<QString>("ip");    // display text of MulticastIp afterwards
    QTest::addColumn<QString>("port");  // MulticastPort afterwards, also the stored port

    const QVariant none;
    QTest::newRow("empty store") << none << none << "239.254.50.123"
                                 << "6111";
    QTest::newRow("text values") << QVariant(QStringLiteral("239.1.2.3"))
                                 << QVariant(QStringLiteral("6200")) << "239.1.2.3"
                                 << "6200";
    QTest::newRow("port only") << none << QVariant(QStringLiteral("6200")) << "239.254.50.123"
                               << "6200";
    QTest::newRow("number under port") << none << QVariant(6200) << "239.254.50.123"
                                       << "6111";
    QTest::newRow("bytes under port") << none << QVariant(QByteArray("6200")) << "239.254.50.123"
                                      << "6111";
    QTest::newRow("empty text port kept") << none << QVariant(QString("")) << "239.254.50.123"
                                          << "";
    QTest::newRow("number under ip")
        << QVariant(4009636475u) << QVariant(QStringLiteral("6200")) << "239.254.50.123"
        << "6200";
    QTest::newRow("bool under ip") << QVariant(true) << none << "239.254.50.123"
                                   << "6111";
    QTest::newRow("ip octet out of range")
        << QVariant(QStringLiteral("239.1.2.300")) << none << "239.254.50.123"
        << "6111";
    QTest::newRow("ip not a host name")
        << QVariant(QStringLiteral("not a host!")) << none << "239.254.50.123"
        << "6111";
    QTest::newRow("ip empty text") << QVariant(QString("")) << none << "239.254.50.123"
                                   << "6111";
    QTest::newRow("ip leading zeros")
        << QVariant(QStringLiteral("239.001.002.003")) << none << "239.1.2.3"
        << "6111";
    QTest::newRow("ip domain name")
        << QVariant(QStringLiteral("Mcast.Example")) << none << "Mcast.Example"
        << "6111";
}

void tst_Settings::firstUse() {
    QFETCH(QVariant, storedIp);
    QFETCH(QVariant, storedPort);
    QFETCH(QString, ip);
    QFETCH(QString, port);

    const auto store = StoreWith(storedIp, storedPort);
    Settings::UseStore(store);

    QCOMPARE(Settings::MulticastIp().DisplayName(), ip);
    QCOMPARE(Settings::MulticastPort(), port);

    // The port is always written back as text; the address never is.
    const auto writtenPort = store->Get(Settings::keyMulticastPort);
    QVERIFY(writtenPort.has_value());
    QCOMPARE(writtenPort->typeId(), QMetaType::QString);
    QCOMPARE(writtenPort->toString(), port);
    QCOMPARE(store->Contains(Settings::keyMulticastIp), storedIp.isValid());
    if (storedIp.isValid()) QCOMPARE(*store->Get(Settings::keyMulticastIp), storedIp);
}

void tst_Settings::nullValueIsNotText() {
    const auto store = std::make_shared<MemorySettingsStore>();
    store->Set(Settings::keyMulticastIp, QVariant());
    store->Set(Settings::keyMulticastPort, QVariant());
    Settings::UseStore(store);
    QCOMPARE(Settings::MulticastIp().DisplayName(), Common::Defs::DefaultMulticastIp);
    QCOMPARE(Settings::MulticastPort(), Common::Defs::DefaultMulticastPort);
    QCOMPARE(store->Get(Settings::keyMulticastPort)->toString(), QStringLiteral("6111"));
}

void tst_Settings::setPortStoresAtOnce() {
    const auto store = std::make_shared<MemorySettingsStore>();
    Settings::UseStore(store);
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

    Settings::SetMulticastIp(Platform::HostName(QStringLiteral("Group.Example.")));
    QCOMPARE(store->Get(Settings::keyMulticastIp)->toString(), QStringLiteral("group.example"));
    QVERIFY(Settings::MulticastIp() == Platform::HostName(QStringLiteral("group.example")));

    Settings::SetMulticastIp(Platform::HostName(QStringLiteral("239.010.000.001")));
    QCOMPARE(store->Get(Settings::keyMulticastIp)->toString(), QStringLiteral("239.10.0.1"));

    Settings::UseStore(store);
    QCOMPARE(Settings::MulticastIp().DisplayName(), QStringLiteral("239.10.0.1"));
}

void tst_Settings::concurrentFirstUse() {
    const auto store = StoreWith(QVariant(QStringLiteral("239.9.9.9")), QVariant(6200));
    Settings::UseStore(store);
    std::vector<QString> ports(8);
    std::vector<QString> ips(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        threads.emplace_back([&, i] {
            ports[i] = Settings::MulticastPort();
            ips[i] = Settings::MulticastIp().DisplayName();
        });
    }
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        QCOMPARE(ports[i], QStringLiteral("6111"));
        QCOMPARE(ips[i], QStringLiteral("239.9.9.9"));
    }
    QCOMPARE(store->Get(Settings::keyMulticastPort)->toString(), QStringLiteral("6111"));
}

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_Settings.moc"
