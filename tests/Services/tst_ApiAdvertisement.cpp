// What the API announces by DNS-SD: the web page and the API at the port
// served, each on a host name of its own with the machine's address, within
// the 63 bytes a DNS label may have.

#include <QTest>

#include "Services/ApiAdvertisement.h"

using namespace KelmControl;
using Services::ApiAdvertisement;

class tst_ApiAdvertisement : public QObject {
    Q_OBJECT

private slots:
    void instances_data() {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("webHost");
        QTest::addColumn<QString>("apiHost");
        QTest::newRow("plain") << "studio-3" << "studio-3-kelm-web" << "studio-3-kelm-api";
        QTest::newRow("spaces and capitals")
            << "Studio PC" << "studio-pc-kelm-web" << "studio-pc-kelm-api";
        QTest::newRow("no name") << "" << "host-kelm-web" << "host-kelm-api";
        // Cut from the front: the suffix keeps the two host names apart.
        QTest::newRow("long") << QString(80, u'a') << QString(54, u'a') + "-kelm-web"
                              << QString(54, u'a') + "-kelm-api";
    }

    void instances() {
        QFETCH(QString, machine);
        QFETCH(QString, webHost);
        QFETCH(QString, apiHost);
        const auto instances = ApiAdvertisement::Instances(8611, machine, "10.77.0.11");
        QCOMPARE(instances.size(), 2);
        const auto& web = instances[0];
        const auto& api = instances[1];
        QCOMPARE(web.ServiceType, QStringLiteral("_http._tcp"));
        QCOMPARE(web.TextRecords, QStringList{QStringLiteral("path=/")});
        QCOMPARE(api.ServiceType, QStringLiteral("_kelmcontrol._tcp"));
        QCOMPARE(api.TextRecords, QStringList{QStringLiteral("path=/api/v1")});
        QCOMPARE(web.HostName, webHost);
        QCOMPARE(api.HostName, apiHost);
        for (const auto& instance : instances) {
            QCOMPARE(instance.Port, std::uint16_t(8611));
            QCOMPARE(instance.Ipv4Address, QStringLiteral("10.77.0.11"));
            QVERIFY(instance.InstanceName.startsWith(QStringLiteral("KelmControl ")));
            QVERIFY(instance.InstanceName.toUtf8().size() <= 63);
            QVERIFY(instance.HostName.size() <= 63);
        }
        QVERIFY(web.InstanceName != api.InstanceName);
    }

    // A name of many-byte characters is cut on a character, within 63 bytes.
    void longNameCutOnACharacter() {
        const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xA4");
        const QString machine = QString(20, QChar(0x00FC)) + emoji + emoji + emoji + emoji;
        for (const auto& instance : ApiAdvertisement::Instances(80, machine, "10.0.0.1")) {
            const QByteArray name = instance.InstanceName.toUtf8();
            QVERIFY(name.size() <= 63);
            QCOMPARE(QString::fromUtf8(name), instance.InstanceName);
            QVERIFY(!instance.InstanceName.back().isHighSurrogate());
            QVERIFY(name.size() >= 58);
        }
        const auto named = ApiAdvertisement::Instances(80, QStringLiteral("desk"), "10.0.0.1");
        QCOMPARE(named[0].InstanceName, QStringLiteral("KelmControl remote on desk"));
        QCOMPARE(named[1].InstanceName, QStringLiteral("KelmControl API on desk"));
    }
};

QTEST_GUILESS_MAIN(tst_ApiAdvertisement)

#include "tst_ApiAdvertisement.moc"
