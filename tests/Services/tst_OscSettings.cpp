/*
 * Checks how OscSettings is stored, read back and parsed, against an in-memory store. Read reports
 * no error: a value that is missing or unusable turns into the default. ParseClients, in contrast,
 * takes text and gives back either the address list or the entry it could not accept.
 */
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
        // Each field gets a value other than its default, so one that Write or Read left out would
        // show.
        settings.Enabled = true;
        settings.Port = 8000;
        settings.AllowLan = true;
        settings.AllowedClients = {QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")};
        settings.Write(store);
        const OscSettings read = OscSettings::Read(store);
        QVERIFY(read.Enabled);
        QCOMPARE(read.Port, 8000);
        QVERIFY(read.AllowLan);
        QCOMPARE(read.AllowedClients, settings.AllowedClients);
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

    void badClientEntryDropsOnlyItself() {
        MemorySettingsStore store;
        // The list is stored as one string with commas. desk is not an address and is left out,
        // and the entries on both sides of it stay.
        store.Set(OscSettings::KEY_ALLOWED_CLIENTS, QStringLiteral("10.0.0.5,desk,10.0.0.7"));
        QCOMPARE(OscSettings::Read(store).AllowedClients,
                 (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.7")}));
    }

    void clientListsAreParsed() {
        const auto good = OscSettings::ParseClients(QStringLiteral(" 10.0.0.5, 10.0.0.6  ::1"));
        QCOMPARE(std::get<QStringList>(good),
                 (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6"),
                              QStringLiteral("::1")}));
        // ParseClients does not drop a bad entry as Read does: 300 is above 255, so the whole text
        // is refused and that entry is returned.
        const auto bad = OscSettings::ParseClients(QStringLiteral("10.0.0.5, 10.0.0.300"));
        QCOMPARE(std::get<QString>(bad), QStringLiteral("10.0.0.300"));
    }
};

QTEST_GUILESS_MAIN(tst_OscSettings)
#include "tst_OscSettings.moc"
