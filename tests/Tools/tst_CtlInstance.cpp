// Which commands go through a running instance that serves the API, and
// which always work on their own.

#include <QTest>

#include "CtlInstance.h"
#include "CtlOptions.h"

using namespace KelmControl::Tools;

class tst_CtlInstance : public QObject {
    Q_OBJECT

private slots:
    void usesInstance_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("through");
        QTest::newRow("list") << QStringList{"list"} << true;
        QTest::newRow("list --json --expect") << QStringList{"list", "--json", "--expect", "A"} << true;
        QTest::newRow("show") << QStringList{"show", "A"} << true;
        QTest::newRow("set") << QStringList{"set", "A", "gain_db=3"} << true;
        QTest::newRow("set --all") << QStringList{"set", "--all", "input=mic"} << true;
        QTest::newRow("press --hold") << QStringList{"press", "A", "talkback", "--hold", "2"} << true;
        QTest::newRow("release") << QStringList{"release", "A", "program"} << true;
        QTest::newRow("watch") << QStringList{"watch"} << true;
        QTest::newRow("preset save") << QStringList{"preset", "save", "studio", "A"} << true;
        QTest::newRow("preset apply") << QStringList{"preset", "apply", "studio", "A"} << true;
        // The instance applies stored presets only.
        QTest::newRow("preset apply --file")
            << QStringList{"preset", "apply", "--file", "/tmp/p.json", "A"} << false;
        QTest::newRow("preset list") << QStringList{"preset", "list"} << false;
        // serve is an instance itself; tokens and the log are files.
        QTest::newRow("serve") << QStringList{"serve"} << false;
        QTest::newRow("token list") << QStringList{"token", "list"} << false;
        QTest::newRow("log") << QStringList{"log"} << false;
        QTest::newRow("--standalone") << QStringList{"list", "--standalone"} << false;
        // Options that shape an engine of its own.
        QTest::newRow("--address") << QStringList{"show", "A", "--address", "10.0.0.4"} << false;
        QTest::newRow("--interface") << QStringList{"list", "--interface", "eth1"} << false;
        QTest::newRow("--dnssd-backend") << QStringList{"list", "--dnssd-backend", "daemon"} << false;
    }

    void usesInstance() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, through);
        const auto parsed = ParseCtlOptions(arguments);
        QVERIFY(std::holds_alternative<CtlOptions>(parsed));
        QCOMPARE(UsesInstance(std::get<CtlOptions>(parsed)), through);
    }
};

QTEST_GUILESS_MAIN(tst_CtlInstance)
#include "tst_CtlInstance.moc"
