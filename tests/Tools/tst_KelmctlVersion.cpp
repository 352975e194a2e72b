// The version kelmctl gives is the package's, and the package's changelog
// tells of the tool in the entry of that version.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

class tst_KelmctlVersion : public QObject {
    Q_OBJECT

private slots:
    void versionIsTheChangelogsLatest() {
        if (qEnvironmentVariable("KELM_BINARY_DIR").isEmpty()) QSKIP("run through CTest");
        QProcess tool;
        tool.start(qEnvironmentVariable("KELM_BINARY_DIR") + QStringLiteral("/tools/kelmctl/kelmctl"),
                   {QStringLiteral("--version")});
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitCode(), 0);
        const QString said = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();

        QFile changelog(qEnvironmentVariable("KELM_SOURCE_DIR") + QStringLiteral("/packaging/changelog"));
        QVERIFY(changelog.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(changelog.readAll());
        // The first entry, up to its signature line.
        const auto entry = QRegularExpression(QStringLiteral("^kelmcontrol \\(([^)]+)\\)(.*?)\\n -- "),
                                              QRegularExpression::DotMatchesEverythingOption)
                               .match(text);
        QVERIFY2(entry.hasMatch(), qPrintable(text.left(200)));
        QCOMPARE(said, QStringLiteral("kelmctl ") + entry.captured(1));
        QVERIFY2(entry.captured(2).contains(QLatin1String("kelmctl")), qPrintable(entry.captured(2)));
    }
};

QTEST_GUILESS_MAIN(tst_KelmctlVersion)
#include "tst_KelmctlVersion.moc"
