#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "Platform/PackageVersion.h"

// The command line of the installed program, run as a user would.
class tst_Program : public QObject {
    Q_OBJECT

private:
    QString m_binary;

    struct Result {
        int ExitCode = -1;
        QString Out;
        QString Err;
    };
    Result Run(const QStringList& arguments) const {
        QProcess process;
        process.start(m_binary, arguments);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

private slots:
    void initTestCase() {
        m_binary = qEnvironmentVariable("KELM_BINARY_DIR") + QStringLiteral("/src/kelmcontrol");
        if (!QFileInfo(m_binary).isExecutable())
            QSKIP(qPrintable(QStringLiteral("no program at ") + m_binary));
    }

    void version() {
        const Result result = Run({QStringLiteral("--version")});
        QCOMPARE(result.ExitCode, 0);
        const QString expected = QStringLiteral("kelmcontrol %1.%2.%3.%4")
                                     .arg(KelmControl::Platform::PackageVersion::Major)
                                     .arg(KelmControl::Platform::PackageVersion::Minor)
                                     .arg(KelmControl::Platform::PackageVersion::Build)
                                     .arg(KelmControl::Platform::PackageVersion::Revision);
        QCOMPARE(result.Out.trimmed(), expected);
    }

    void help() {
        const Result result = Run({QStringLiteral("--help")});
        QCOMPARE(result.ExitCode, 0);
        const QString& text = result.Out;
        QVERIFY2(text.contains(QLatin1String("--dnssd-backend <backend>")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("--version")), qPrintable(text));
    }

    void refusesAnUnknownBackend() {
        const Result result = Run({QStringLiteral("--dnssd-backend"), QStringLiteral("multicast")});
        QCOMPARE(result.ExitCode, 2);
        QVERIFY2(result.Err.contains(QLatin1String("\"multicast\"")), qPrintable(result.Err));
    }

    void refusesAnUnknownOption() {
        const Result result = Run({QStringLiteral("--frobnicate")});
        QVERIFY(result.ExitCode > 0);
        QVERIFY2(result.Err.contains(QLatin1String("frobnicate")), qPrintable(result.Err));
    }
};

QTEST_GUILESS_MAIN(tst_Program)
#include "tst_Program.moc"
