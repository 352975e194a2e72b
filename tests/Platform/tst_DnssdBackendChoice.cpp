/*
 * Checks how text maps to a DNS-SD backend, how the chosen backend is kept, and how trouble is
 * reported in two separate ways: a last failure kept for the log, and a current problem per
 * watcher. The choice, the failure and the problems are process-wide state, so the slots are not
 * independent. Qt Test runs them in the order they are declared, and the checks for an untouched
 * start value hold only while no earlier slot has left something behind.
 */
#include <QtTest>

#include "Platform/DnssdBackendChoice.h"

using namespace KelmControl::Platform;

// Lets the enum be stored as a column of a test table. The macro must stand outside any namespace,
// hence the full name.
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
        // In the rows that are not known, the backend is mere filler: the test reads it for known
        // names only.
        QTest::newRow("empty") << "" << false << DnssdBackend::Automatic;
        // Letter case is forgiven, but surrounding space is not trimmed away.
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
            // Round trip: "EMBEDDED" gives Embedded, whose own name must parse to Embedded again.
            QCOMPARE(ParseDnssdBackend(DnssdBackendName(backend)), parsed);
        }
    }

    void theSettingIsProcessWide() {
        QCOMPARE(GetDnssdBackend(), DnssdBackend::Automatic);
        SetDnssdBackend(DnssdBackend::Embedded);
        QCOMPARE(GetDnssdBackend(), DnssdBackend::Embedded);
        // Puts the start value back, since the setting outlives this slot.
        SetDnssdBackend(DnssdBackend::Automatic);
    }

    void keepsTheLastFailure() {
        // Holds only before the first noted failure, so this slot must stay ahead of the one
        // below, which notes another.
        QCOMPARE(LastDnssdError(), QString());
        // Has to be announced before the call that logs it; the test also fails if the warning
        // never comes. The log line carries a "DNS-SD: " prefix that the kept text lacks.
        QTest::ignoreMessage(QtWarningMsg,
                             "DNS-SD: the embedded stack (avahi-core) failed: no interface");
        NoteDnssdFailure(DnssdBackend::Embedded, QStringLiteral("no interface"));
        QCOMPARE(LastDnssdError(),
                 QStringLiteral("the embedded stack (avahi-core) failed: no interface"));
    }

    void theLatestProblemOfAnyWatcherIsCurrent() {
        // Only the addresses serve as watcher keys; that both hold 0 does not matter.
        const int first = 0;
        const int second = 0;
        QCOMPARE(CurrentDnssdProblem(), QString());
        NoteDnssdProblem(&first, QStringLiteral("first"));
        NoteDnssdProblem(&second, QStringLiteral("second"));
        QCOMPARE(CurrentDnssdProblem(), QStringLiteral("second"));
        // A watcher whose trouble ends leaves the other's in place.
        NoteDnssdProblem(&second, QString());
        QCOMPARE(CurrentDnssdProblem(), QStringLiteral("first"));
        // A new text for a watcher replaces its old one and becomes the latest.
        NoteDnssdProblem(&second, QStringLiteral("second again"));
        NoteDnssdProblem(&first, QStringLiteral("first again"));
        QCOMPARE(CurrentDnssdProblem(), QStringLiteral("first again"));
        NoteDnssdProblem(&first, QString());
        QCOMPARE(CurrentDnssdProblem(), QStringLiteral("second again"));
        // An empty text withdraws a watcher's entry; with both withdrawn nothing is current.
        NoteDnssdProblem(&second, QString());
        QCOMPARE(CurrentDnssdProblem(), QString());
        // A failure kept for the log is not a current problem.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed"));
        NoteDnssdFailure(DnssdBackend::Daemon, QStringLiteral("gone"));
        QCOMPARE(CurrentDnssdProblem(), QString());
    }
};

QTEST_GUILESS_MAIN(tst_DnssdBackendChoice)
#include "tst_DnssdBackendChoice.moc"
