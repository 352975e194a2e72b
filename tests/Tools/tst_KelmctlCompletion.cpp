// The shell completion shipped with kelmctl: bash offers what the tool takes
// at each place of a command line, and neither script forgets an option.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "CtlOptions.h"

using namespace KelmControl;

namespace {

QString Script(const char* name) {
    return qEnvironmentVariable("KELM_SOURCE_DIR") + QStringLiteral("/tools/kelmctl/completion/") +
           QLatin1String(name);
}

// What bash offers for the words, the last one being completed.
QStringList BashOffers(const QStringList& words, const QString& dataHome) {
    QString array;
    for (const QString& word : words) {
        array += u'\'' + QString(word).replace(u'\'', QStringLiteral("'\\''")) + QStringLiteral("' ");
    }
    const QString script = QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; _kelmctl; "
                                          "printf '%s\\n' \"${COMPREPLY[@]}\"")
                               .arg(Script("kelmctl.bash"), array, QString::number(words.size() - 1));
    QProcess bash;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    bash.setProcessEnvironment(environment);
    bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("-c"), script});
    if (!bash.waitForFinished(10000) || bash.exitCode() != 0) return {QStringLiteral("<failed>")};
    QStringList offers = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    offers.sort();
    return offers;
}

}  // namespace

class tst_KelmctlCompletion : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (qEnvironmentVariable("KELM_SOURCE_DIR").isEmpty()) QSKIP("run through CTest");
        QVERIFY(m_data.isValid());
        QVERIFY(QDir().mkpath(m_data.path() + QStringLiteral("/kelmcontrol/presets")));
        for (const char* name : {"studio.json", "studio 2.json", "notes.txt"}) {
            QFile file(m_data.path() + QStringLiteral("/kelmcontrol/presets/") + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    void bashOffers_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("offers");
        QTest::newRow("commands") << QStringList{"kelmctl", "p"} << QStringList{"preset", "press"};
        QTest::newRow("log options") << QStringList{"kelmctl", "log", "--f"}
                                     << QStringList{"--follow"};
        QTest::newRow("fields") << QStringList{"kelmctl", "set", "A", "talkback_m"}
                                << QStringList{"talkback_mode=", "talkback_mutes_program="};
        QTest::newRow("inputs") << QStringList{"kelmctl", "set", "A", "input="}
                                << QStringList{"input=line", "input=mic", "input=phantom"};
        QTest::newRow("modes") << QStringList{"kelmctl", "set", "A", "program_mode=al"}
                               << QStringList{"program_mode=always-off", "program_mode=always-on"};
        QTest::newRow("booleans") << QStringList{"kelmctl", "set", "--all", "cue_pot_limited="}
                                  << QStringList{"cue_pot_limited=false", "cue_pot_limited=true"};
        QTest::newRow("set's own options") << QStringList{"kelmctl", "set", "--k"}
                                           << QStringList{"--keep-going"};
        QTest::newRow("no set option for list") << QStringList{"kelmctl", "list", "--k"}
                                                << QStringList{};
        QTest::newRow("buttons") << QStringList{"kelmctl", "press", "Booth 1", ""}
                                 << QStringList{"program", "talkback"};
        QTest::newRow("buttons after an option")
            << QStringList{"kelmctl", "release", "--wait", "5", "A", "t"} << QStringList{"talkback"};
        QTest::newRow("preset verbs") << QStringList{"kelmctl", "preset", ""}
                                      << QStringList{"apply", "list", "save"};
        QTest::newRow("preset names") << QStringList{"kelmctl", "preset", "apply", "st"}
                                      << QStringList{"studio", "studio\\ 2"};
        QTest::newRow("preset save options") << QStringList{"kelmctl", "preset", "save", "--f"}
                                             << QStringList{"--file", "--force"};
        QTest::newRow("back ends") << QStringList{"kelmctl", "list", "--dnssd-backend", ""}
                                   << QStringList{"auto", "daemon", "embedded"};
    }

    void bashOffers() {
        QFETCH(QStringList, words);
        QFETCH(QStringList, offers);
        QCOMPARE(BashOffers(words, m_data.path()), offers);
    }

    // Every option of the help is offered by both scripts.
    void everyOptionIsCompleted() {
        const QString help = Tools::CtlHelp();
        QSet<QString> options;
        const QRegularExpression option(QStringLiteral("--[a-z][a-z-]+"));
        for (auto it = option.globalMatch(help); it.hasNext();) options.insert(it.next().captured());
        QVERIFY(options.contains(QStringLiteral("--keep-going")));
        for (const char* name : {"kelmctl.bash", "_kelmctl"}) {
            QFile file(Script(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (const QString& o : options) {
                QVERIFY2(text.contains(o), qPrintable(QLatin1String(name) + QStringLiteral(": ") + o));
            }
        }
    }

    void zshReadsItsScript() {
        const QString zsh = QStandardPaths::findExecutable(QStringLiteral("zsh"));
        if (zsh.isEmpty()) QSKIP("no zsh (scripts/setup installs it)");
        QProcess check;
        check.start(zsh, {QStringLiteral("-n"), Script("_kelmctl")});
        QVERIFY(check.waitForFinished(10000));
        QCOMPARE(check.exitCode(), 0);
    }

private:
    QTemporaryDir m_data;
};

QTEST_GUILESS_MAIN(tst_KelmctlCompletion)
#include "tst_KelmctlCompletion.moc"
