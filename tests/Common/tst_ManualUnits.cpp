/*
 * Checks how units typed in by hand are parsed, named, stored and read back. Three of the tests
 * pair a table of rows with a body of the same name, which Qt Test runs once per row. The last
 * test goes through Common::Settings on an in-memory store, so a written list can be inspected
 * both in its stored form and as parsed units.
 */
#include <QTest>

#include "Common/ManualUnits.h"
#include "Common/Settings.h"
#include "support/MemorySettingsStore.h"

using namespace KelmControl;
using Common::ManualUnit;

namespace {

// Turns each unit into "address=name", so an unnamed one ends in a bare "=". The order of the
// vector is kept, so a comparison checks order as well as content.
QStringList Describe(const std::vector<ManualUnit>& units) {
    QStringList described;
    for (const ManualUnit& unit : units) described << unit.address.DisplayName() + u'=' + unit.name;
    return described;
}

}  // namespace

class tst_ManualUnits : public QObject {
    Q_OBJECT

private slots:
    void unitAddress_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");  // empty: refused
        QTest::newRow("plain") << "10.77.0.9" << "10.77.0.9";
        QTest::newRow("spaces around") << "  10.77.0.9 " << "10.77.0.9";
        // Octets are read as decimal: "010" becomes 10, not the octal 8.
        QTest::newRow("leading zeros") << "010.077.000.009" << "10.77.0.9";
        QTest::newRow("loopback") << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("any") << "0.0.0.0" << "";
        QTest::newRow("broadcast") << "255.255.255.255" << "";
        QTest::newRow("multicast low") << "224.0.0.1" << "";
        QTest::newRow("multicast high") << "239.255.255.255" << "";
        // First octets 224 to 239 are multicast and refused; 240 is the first one past them.
        QTest::newRow("just above multicast") << "240.0.0.1" << "240.0.0.1";
        QTest::newRow("three octets") << "10.77.0" << "";
        QTest::newRow("octet too big") << "10.77.0.300" << "";
        QTest::newRow("domain name") << "unit.local" << "";
        QTest::newRow("IPv6") << "fe80::1" << "";
        QTest::newRow("empty") << "" << "";
    }
    void unitAddress() {
        QFETCH(QString, text);
        QFETCH(QString, address);
        const auto parsed = Common::ParseUnitAddress(text);
        // A refusal becomes a null QString, which compares equal to the empty text in the table.
        QCOMPARE(parsed ? parsed->DisplayName() : QString(), address);
    }

    void name_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("plain") << "Booth C" << "Booth C";
        QTest::newRow("trimmed") << "  Booth C  " << "Booth C";
        // The newline and the tab each become one space, so the name fits on one line.
        QTest::newRow("line breaks") << "Booth\nC\tleft" << "Booth C left";
        // 80 characters come down to the limit of 63.
        QTest::newRow("too long") << QString(80, u'x') << QString(63, u'x');
        QTest::newRow("markup stays text") << "<b>B</b>" << "<b>B</b>";
    }
    void name() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(Common::NormaliseManualUnitName(typed), kept);
    }

    // What a settings file may hold: bad entries are dropped, the rest kept.
    void stored_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("units");
        QTest::newRow("two") << R"([{"address":"10.77.0.9","name":"Booth C"},{"address":"10.77.0.8"}])"
                             << QStringList{"10.77.0.9=Booth C", "10.77.0.8="};
        QTest::newRow("empty text") << "" << QStringList{};
        QTest::newRow("not JSON") << "10.77.0.9" << QStringList{};
        // The outermost value has to be an array; a single object gives no units even though its
        // address is good.
        QTest::newRow("an object") << R"({"address":"10.77.0.9"})" << QStringList{};
        // The first five entries lack a usable address or are not objects. The sixth stays because
        // a name of the wrong type costs only the name.
        QTest::newRow("bad entries dropped")
            << R"([42,"10.77.0.9",{"address":"239.1.2.3"},{"address":"x"},{"name":"n"},{"address":"10.77.0.7","name":7}])"
            << QStringList{"10.77.0.7="};
        // Duplicates are found after parsing, where both texts are 10.77.0.9. The first entry
        // wins, so the name is A.
        QTest::newRow("repeated address") << R"([{"address":"10.77.0.9","name":"A"},{"address":"10.077.0.9","name":"B"}])"
                                          << QStringList{"10.77.0.9=A"};
        QTest::newRow("long name cut") << QStringLiteral(R"([{"address":"10.77.0.9","name":"%1"}])")
                                              .arg(QString(70, u'n'))
                                       << QStringList{"10.77.0.9=" + QString(63, u'n')};
    }
    void stored() {
        QFETCH(QString, stored);
        QFETCH(QStringList, units);
        QCOMPARE(Describe(Common::ParseManualUnits(stored)), units);
    }

    void settingsKeepThemUnderTheirKey() {
        auto store = std::make_shared<Testing::MemorySettingsStore>();
        Common::Settings::UseStore(store);
        QVERIFY(Common::Settings::ManualUnits().empty());
        // The quotes in the first name show that it is escaped when written, and the second unit
        // that an empty name survives the round trip.
        const std::vector<ManualUnit> units{
            {Platform::HostName(QStringLiteral("10.77.0.9")), QStringLiteral("Booth \"C\"")},
            {Platform::HostName(QStringLiteral("10.77.0.8")), QString()}};
        Common::Settings::SetManualUnits(units);
        // The key is part of the stored format: under another key, lists saved earlier would no
        // longer be found.
        QCOMPARE(Common::Settings::keyManualUnits, QStringLiteral("manualUnits"));
        const auto stored = store->Get(Common::Settings::keyManualUnits);
        QVERIFY(stored && stored->typeId() == QMetaType::QString);
        QVERIFY(Common::Settings::ManualUnits() == units);
        // A value of another type, as a hand-edited file may give, reads as none.
        store->Set(Common::Settings::keyManualUnits, 42);
        // The store was changed behind the back of Settings and without a new UseStore, so this
        // read must reach the store and not a remembered list.
        QVERIFY(Common::Settings::ManualUnits().empty());
    }
};

QTEST_GUILESS_MAIN(tst_ManualUnits)
#include "tst_ManualUnits.moc"
