#include <QtTest>

#include "Platform/DnssdBackendChoice.h"

using namespace KelmControl::Platform;

Q_DECLARE_METATYPE(KelmControl::Platform::DnssdBackend)

class tst_DnssdBackendChoice : public QObject {
    Q_OBJECT

private slots:
    void parsesTheBackendNames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        QTest::addColumn<DnssdBackend>("backend");
        QTest::newRow("auto") << "auto" << true << DnssdBackend::Automatic;
        QTest::newRow("daemon") << "daemon" << true << DnssdBackend::Daemon;
        QTest::newRow("embedded") << "embedded" << true << DnssdBackend::Embedded;
        QTest::newRow("upper case") << "EMBEDDED" << true << DnssdBackend::Embedded;
        QTest::newRow("empty") << "" << false << DnssdBackend::Automatic;
        QTest::newRow("padded") << " daemon" << false << DnssdBackend::Automatic;
        QTest::newRow("other") << "automatic" << false << DnssdBackend::Automatic;
    }
    void parsesTheBackendNames() {
        QFETCH(QString, text);
        QFETCH(bool, known);
        QFETCH(DnssdBackend, backend);
        const std::optional<DnssdBackend> parsed = ParseDnssdBackend(text);
        QCOMPARE(parsed.has_value(), known);
        if (known) {
            QCOMPARE(*parsed, backend);
            QCOMPARE(ParseDnssdBackend(DnssdBackendName(backend)), parsed);
        }
    }

    void theSettingIsProcessWide() {
        QCOMPARE(GetDnssdBackend(), DnssdBackend::Automatic);
        SetDnssdBackend(DnssdBackend::Embedded);
        QCOMPARE(GetDnssdBackend(), DnssdBackend::Embedded);
        SetDnssdBackend(DnssdBackend::Automatic);
    }

    void keepsTheLastFailure() {
        QCOMPARE(LastDnssdError(), QString());
        QTest::ignoreMessage(QtWarningMsg,
                             "DNS-SD: the embedded stack (avahi-core) failed: no interface");
        NoteDnssdFailure(DnssdBackend::Embedded, QStringLiteral("no interface"));
        QCOMPARE(LastDnssdError(),
                 QStringLiteral("the embedded stack (avahi-core) failed: no interface"));
    }
};

QTEST_GUILESS_MAIN(tst_DnssdBackendChoice)
#include "tst_DnssdBackendChoice.moc"
