#include <QTest>

#include "Services/OscSettings.h"
#include "support/MemorySettingsStore.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using Testing::MemorySettingsStore;

class tst_OscSettings : public QObject {
    Q_OBJECT

private slots:
    // Off, port 9000, loopback only, nobody listed.
    void defaultsWhenNothingIsStored() {
        MemorySettingsStore store;
        const OscSettings settings = OscSettings::Read(store);
        QVERIFY(!settings.Enabled);
        QCOMPARE(settings.Port, 9000);
        QVERIFY(!settings.AllowLan);
        QVERIFY(settings.AllowedClients.isEmpty());
    }

    void roundTrips() {
        MemorySettingsStore store;
        OscSettings settings;
        settings.Enabled = true;
        settings.Port = 8000;
        settings.AllowLan = true;
        settings.AllowedClients = {QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")};
        settings.FeedbackTarget = OscTarget{QHostAddress(QStringLiteral("10.0.0.9")), 9001};
        settings.SubscriptionSeconds = 10;
        settings.Write(store);
        const OscSettings read = OscSettings::Read(store);
        QVERIFY(read.Enabled);
        QCOMPARE(read.Port, 8000);
        QVERIFY(read.AllowLan);
        QCOMPARE(read.AllowedClients, settings.AllowedClients);
        QCOMPARE(read.FeedbackTarget, settings.FeedbackTarget);
        QCOMPARE(read.SubscriptionSeconds, 10);
    }

    // Bad stored values read as the defaults; a bad client entry drops only itself.
    void badValuesAreReplaced_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // 0 is a port the service itself accepts, meaning a free one, but as a stored setting it
        // counts as bad.
        QTest::newRow("port zero") << OscSettings::KEY_PORT << QVariant(0);
        QTest::newRow("port too high") << OscSettings::KEY_PORT << QVariant(70000);
        QTest::newRow("port text") << OscSettings::KEY_PORT << QVariant("nine");
        QTest::newRow("enabled text") << OscSettings::KEY_ENABLED << QVariant("perhaps");
        QTest::newRow("lan text") << OscSettings::KEY_ALLOW_LAN << QVariant("yes please");
    }

    void badValuesAreReplaced() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        MemorySettingsStore store;
        // Just one key is stored, so the three checks cover both the replaced value and the
        // untouched defaults beside it.
        store.Set(key, value);
        const OscSettings settings = OscSettings::Read(store);
        QCOMPARE(settings.Port, 9000);
        QVERIFY(!settings.Enabled);
        QVERIFY(!settings.AllowLan);
    }

    // A bad entry admits nobody and is kept to say why.
    void badClientEntryAdmitsNobody() {
        MemorySettingsStore store;
        store.Set(OscSettings::KEY_ALLOWED_CLIENTS, QStringLiteral("10.0.0.5,desk,10.0.0.7"));
        const OscSettings settings = OscSettings::Read(store);
        QCOMPARE(settings.AllowedClients,
                 (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.7")}));
        QCOMPARE(settings.RefusedClients, QStringList{QStringLiteral("desk")});
    }

    // Who is served: this computer always; others only when listed, and an
    // empty list or one of host names only admits nobody from the LAN.
    void admits_data() {
        QTest::addColumn<bool>("allowLan");
        QTest::addColumn<QString>("clients");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("admitted");
        QTest::addColumn<bool>("nobodyFromLan");
        QTest::newRow("loopback, LAN off") << false << "" << "127.0.0.1" << true << false;
        QTest::newRow("LAN host, LAN off") << false << "10.0.0.5" << "10.0.0.5" << false << false;
        QTest::newRow("listed") << true << "10.0.0.5" << "10.0.0.5" << true << false;
        QTest::newRow("not listed") << true << "10.0.0.5" << "10.0.0.6" << false << false;
        QTest::newRow("empty list") << true << "" << "10.0.0.6" << false << true;
        QTest::newRow("loopback, empty list") << true << "" << "127.0.0.1" << true << true;
        QTest::newRow("host name only") << true << "studio-pc" << "10.0.0.6" << false << true;
        QTest::newRow("host name beside an address")
            << true << "studio-pc, 10.0.0.6" << "10.0.0.6" << true << false;
        QTest::newRow("subnet") << true << "10.77.0.0/24" << "10.77.0.13" << true << false;
        QTest::newRow("outside the subnet") << true << "10.77.0.0/24" << "10.78.0.13" << false
                                            << false;
        QTest::newRow("mapped v4") << true << "10.0.0.5" << "::ffff:10.0.0.5" << true << false;
    }

    void admits() {
        QFETCH(bool, allowLan);
        QFETCH(QString, clients);
        QFETCH(QString, sender);
        QFETCH(bool, admitted);
        QFETCH(bool, nobodyFromLan);
        MemorySettingsStore store;
        store.Set(OscSettings::KEY_ALLOW_LAN, allowLan);
        store.Set(OscSettings::KEY_ALLOWED_CLIENTS, clients);
        const OscSettings settings = OscSettings::Read(store);
        QCOMPARE(settings.Admits(QHostAddress(sender)), admitted);
        QCOMPARE(settings.AdmitsNobodyFromLan(), nobodyFromLan);
    }

    void feedbackTargetsAreParsed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("none") << "" << true << "";
        QTest::newRow("v4") << " 10.0.0.5:9001 " << true << "10.0.0.5:9001";
        QTest::newRow("v6: the socket is v4") << "[::1]:9001" << false << "";
        QTest::newRow("v6 without brackets") << "::1:9001" << false << "";
        QTest::newRow("no port") << "10.0.0.5" << false << "";
        QTest::newRow("port zero") << "10.0.0.5:0" << false << "";
        QTest::newRow("host name") << "desk:9001" << false << "";
    }

    void feedbackTargetsAreParsed() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, canonical);
        const auto parsed = OscSettings::ParseTarget(text);
        QCOMPARE(parsed.has_value(), valid);
        if (parsed) QCOMPARE(OscSettings::TargetText(*parsed), canonical);
    }

    void clientListsAreParsed() {
        const auto good = OscSettings::ParseClients(QStringLiteral(" 10.0.0.5, 10.0.0.6  ::1"));
        QCOMPARE(std::get<QStringList>(good),
                 (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6"),
                              QStringLiteral("::1")}));
        const auto bad = OscSettings::ParseClients(QStringLiteral("10.0.0.5, 10.0.0.300"));
        QCOMPARE(std::get<QString>(bad), QStringLiteral("10.0.0.300"));
        const auto subnet = OscSettings::ParseClients(QStringLiteral("10.77.0.9/24"));
        QCOMPARE(std::get<QStringList>(subnet), QStringList{QStringLiteral("10.77.0.0/24")});
    }
};

QTEST_GUILESS_MAIN(tst_OscSettings)
#include "tst_OscSettings.moc"
