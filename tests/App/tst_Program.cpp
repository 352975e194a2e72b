#include <signal.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/PackageVersion.h"
#include "Platform/SettingsStore.h"
#include "support/UdpPrivateNetwork.h"

// The command line of the installed program, run as a user would.
class tst_Program : public QObject {
    Q_OBJECT

private:
    // Set once in initTestCase; Run falls back to it when no other binary is named.
    QString m_binary;

    // The defaults stand for a run that timed out, crashed or never started: -1 matches neither
    // the 0 nor the 2 the tests expect, so such a run fails at the first comparison, with both
    // texts empty.
    struct Result {
        int ExitCode = -1;
        QString Out;
        QString Err;
    };
    // Run with no display at all: none of this may need one.
    Result Run(const QStringList& arguments, const QProcessEnvironment& extra = {},
               const QString& binary = {}) const {
        // Built on the inherited environment, so paths and library settings stay. The display
        // variables go first and the caller's entries come last: an entry in extra replaces an
        // inherited one, and could even bring a display variable back.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        for (const QString& name : extra.keys()) environment.insert(name, extra.value(name));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(binary.isEmpty() ? m_binary : binary, arguments);
        // False after 30 seconds, and also when the program could not be started. The second wait
        // lets the killed child end before the QProcess is destroyed.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        // After a crash exitCode() means nothing, so the default Result is returned instead.
        if (process.exitStatus() != QProcess::NormalExit) return {};
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

private slots:
    void initTestCase() {
        // With the variable unset the path is just /src/kelmcontrol, which normally does not
        // exist, and the test is skipped. A skip here skips every test of the class.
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

    void help_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("--help") << QStringLiteral("--help");
        QTest::newRow("-h") << QStringLiteral("-h");
        QTest::newRow("--help-all") << QStringLiteral("--help-all");
    }
    // No Language is passed, so the help comes in whatever language the machine has. Only the
    // names of options are looked for, as these are not translated.
    void help() {
        QFETCH(QString, option);
        const Result result = Run({option});
        QCOMPARE(result.ExitCode, 0);
        const QString& text = result.Out;
        QVERIFY2(text.contains(QLatin1String("--dnssd-backend <backend>")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("--version")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("--interface <name>")), qPrintable(text));
    }

    // Every refusal is a usage error with the reason, before any window.
    void usageErrors_data() {
        // The reason is a fragment that the error output must contain. Where it includes the
        // quotes, the refused value has to be shown whole and quoted.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown back end")
            << QStringList{QStringLiteral("--dnssd-backend"), QStringLiteral("bogus")}
            << QStringLiteral("\"bogus\"");
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--frobnicate")} << QStringLiteral("frobnicate");
        QTest::newRow("back end without value")
            << QStringList{QStringLiteral("--dnssd-backend")} << QStringLiteral("dnssd-backend");
        QTest::newRow("interface without name")
            << QStringList{QStringLiteral("--interface")} << QStringLiteral("interface");
        // An empty name counts as a given value and is refused as such, shown as two quotes with
        // nothing between.
        QTest::newRow("empty interface name")
            << QStringList{QStringLiteral("--interface"), QString()} << QStringLiteral("\"\"");
        // The first name is fine and the second is not, so the check has to cover each use of a
        // repeated option and name the one at fault.
        QTest::newRow("interface name with a slash")
            << QStringList{QStringLiteral("--interface"), QStringLiteral("eth0"),
                           QStringLiteral("--interface"), QStringLiteral("../eth1")}
            << QStringLiteral("\"../eth1\"");
        // A control sequence is shown, not sent to the terminal.
        QTest::newRow("interface name with an escape")
            << QStringList{QStringLiteral("--interface"), QStringLiteral("eth\x1b[2J")}
            << QStringLiteral("\"eth<U+001B>[2J\"");
        // Sixteen letters, one more than the 15 that Linux allows for an interface name. This row
        // also covers the form with an equals sign.
        QTest::newRow("interface name too long")
            << QStringList{QStringLiteral("--interface=abcdefghijklmnop")}
            << QStringLiteral("\"abcdefghijklmnop\"");
        // A valid option in front must not let the program start before the rest is checked.
        QTest::newRow("good back end, then a bad option")
            << QStringList{QStringLiteral("--dnssd-backend"), QStringLiteral("daemon"),
                           QStringLiteral("--nope")}
            << QStringLiteral("nope");
    }
    void usageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        const Result result = Run(arguments);
        // A program that went on running instead of refusing would hit the time limit in Run and
        // come back as -1.
        QCOMPARE(result.ExitCode, 2);
        QVERIFY2(result.Err.contains(reason), qPrintable(result.Err));
        QVERIFY2(result.Err.contains(QLatin1String("--help")), qPrintable(result.Err));
    }

    // The language of the system, or the "language" setting over it, as the
    // window has it; settings of the test's own.
    QProcessEnvironment Language(const QString& locale, const QString& setting,
                                 const QTemporaryDir& home) const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("LC_ALL"), locale);
        environment.insert(QStringLiteral("LANG"), locale);
        environment.insert(QStringLiteral("LANGUAGE"), QString());
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        if (!setting.isEmpty()) {
            const QString name =
                QString::fromLatin1(KelmControl::Platform::PackageVersion::DisplayName);
            KelmControl::Platform::QSettingsStore(
                home.filePath(QStringLiteral("config/%1/%1.conf").arg(name)))
                .Set(QStringLiteral("language"), setting);
        }
        return environment;
    }

    void helpFollowsTheLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("german");
        // QTest stores a plain literal as a QString, which is why these fit the QString columns.
        QTest::newRow("German system") << "de_DE.UTF-8"
                                       << "" << true;
        // German has to be chosen by the language, not only for the exact locale de_DE.
        QTest::newRow("Austrian system") << "de_AT.UTF-8"
                                         << "" << true;
        QTest::newRow("setting over an English system") << "C"
                                                        << "de" << true;
        QTest::newRow("setting over a German system") << "de_DE.UTF-8"
                                                      << "en" << false;
        QTest::newRow("English system") << "en_GB.UTF-8"
                                        << "" << false;
    }
    void helpFollowsTheLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, setting);
        QFETCH(bool, german);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const Result result = Run({QStringLiteral("--help")}, Language(locale, setting, home));
        QCOMPARE(result.ExitCode, 0);
        const QString& text = result.Out;
        // Qt's frame, the description and the options' texts, all in one language.
        for (const char* words :
             {"Aufruf:", "Optionen:", "Zeigt die Hilfe zu den Befehlszeilenoptionen",
              "Geräte im lokalen Netz", "Netzwerkschnittstelle"}) {
            // Equality with the flag checks both directions: a German word must be there when
            // German is expected and absent otherwise. The English words below use the opposite
            // test, so a help text that mixes the languages fails. With "en" set over a German
            // system, "Aufruf:" must be missing and "Usage:" present.
            QVERIFY2(text.contains(QString::fromUtf8(words)) == german, qPrintable(text));
        }
        for (const char* words : {"Usage:", "Displays help", "Network interface"})
            QVERIFY2(text.contains(QLatin1String(words)) != german, qPrintable(text));
        // The options keep their names.
        QVERIFY2(text.contains(QLatin1String("--dnssd-backend <backend>")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("--interface <name>")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("\"multicastInterfaces\"")), qPrintable(text));
    }

    // In German the refusals are German and still usage errors.
    void usageErrorsInGerman_data() {
        // Longer fragments than in the English rows, so the translated wording and the German
        // quotes are checked too. In the last row the name itself holds place markers: filling a
        // message with one arg() after another would replace the %1 inside the inserted name.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")}
                                        << QString::fromUtf8("Unbekannte Option „frobnicate“");
        QTest::newRow("back end without value")
            << QStringList{QStringLiteral("--dnssd-backend")}
            << QString::fromUtf8("Fehlender Wert nach „--dnssd-backend“");
        QTest::newRow("unknown back end")
            << QStringList{QStringLiteral("--dnssd-backend"), QStringLiteral("bogus")}
            << QString::fromUtf8("unbekannter DNS-SD-Dienst „bogus“");
        QTest::newRow("interface name with an escape")
            << QStringList{QStringLiteral("--interface"), QStringLiteral("eth\x1b[2J")}
            << QString::fromUtf8("„eth<U+001B>[2J“ ist kein Name einer Netzwerkschnittstelle");
        // A value that looks like a placeholder is shown as given.
        QTest::newRow("interface named like a placeholder")
            << QStringList{QStringLiteral("--interface"), QStringLiteral("%1/%2")}
            << QString::fromUtf8("„%1/%2“ ist kein Name");
    }
    void usageErrorsInGerman() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const Result result =
            Run(arguments, Language(QStringLiteral("de_DE.UTF-8"), QString(), home));
        QCOMPARE(result.ExitCode, 2);
        // A refusal belongs on the error output alone, so a script reading the standard output
        // gets nothing.
        QVERIFY(result.Out.isEmpty());
        QVERIFY2(result.Err.contains(reason), qPrintable(result.Err));
        QVERIFY2(result.Err.contains(QString::fromUtf8("Hilfe mit „kelmcontrol --help“")),
                 qPrintable(result.Err));
    }

    // A display number with no X server: no lock file, so no server has it.
    static QString DeadDisplay() {
        for (int display = 7300; display < 7400; ++display) {
            if (!QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
                return QStringLiteral(":%1").arg(display);
        }
        return {};
    }

    // A valid start with nowhere to show the window says so and fails, instead
    // of aborting inside Qt's platform plug-in.
    void withoutDisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("message");
        const QString dead = DeadDisplay();
        const QStringList start{QStringLiteral("--dnssd-backend"), QStringLiteral("embedded")};
        const QString unset = QStringLiteral(
            "Cannot open the display (DISPLAY is not set); kelmcontrol needs a desktop session");
        const QString notOpened =
            QStringLiteral("Cannot open the display \"%1\"; kelmcontrol needs a desktop session")
                .arg(dead);
        QTest::newRow("no display") << start << QStringList() << unset;
        QTest::newRow("X asked for by name")
            << start << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")} << unset;
        QTest::newRow("X asked for by argument")
            << (start + QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")})
            << QStringList() << unset;
        QTest::newRow("DISPLAY with no server")
            << start << QStringList{QStringLiteral("DISPLAY=") + dead} << notOpened;
        QTest::newRow("-display with no server")
            << (start + QStringList{QStringLiteral("-display"), dead}) << QStringList()
            << notOpened;
        QTest::newRow("-display over a DISPLAY that is not set")
            << QStringList{QStringLiteral("-display"), dead}
            << QStringList{QStringLiteral("DISPLAY=")} << notOpened;
        QTest::newRow("German")
            << start
            << QStringList{QStringLiteral("LC_ALL=de_DE.UTF-8"), QStringLiteral("LANGUAGE=")}
            << QString::fromUtf8(
                   "Die Anzeige lässt sich nicht öffnen (DISPLAY ist nicht gesetzt); "
                   "kelmcontrol braucht eine Desktop-Sitzung");
        QTest::newRow("German, DISPLAY with no server")
            << start
            << QStringList{QStringLiteral("LC_ALL=de_DE.UTF-8"), QStringLiteral("LANGUAGE="),
                           QStringLiteral("DISPLAY=") + dead}
            << QString::fromUtf8(
                   "Die Anzeige „%1“ lässt sich nicht öffnen; kelmcontrol braucht "
                   "eine Desktop-Sitzung")
                   .arg(dead);
    }
    void withoutDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, message);
        QVERIFY2(!DeadDisplay().isEmpty(), "every display number from :7300 is taken");
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcessEnvironment extra = Language(QStringLiteral("C"), QString(), home);
        for (const QString& assignment : environment)
            extra.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
        const Result result = Run(arguments, extra);
        QCOMPARE(result.ExitCode, 1);
        QCOMPARE(result.Err, message + u'\n');
        QVERIFY(result.Out.isEmpty());
    }

    // The tool's help follows the same choice; its messages stay English for scripts.
    void kelmctlHelpFollowsTheLanguage() {
        const QString tool =
            qEnvironmentVariable("KELM_BINARY_DIR") + QStringLiteral("/tools/kelmctl/kelmctl");
        if (!QFileInfo(tool).isExecutable())
            QSKIP(qPrintable(QStringLiteral("no tool at ") + tool));
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const auto german = Language(QStringLiteral("C"), QStringLiteral("de"), home);
        const Result help = Run({QStringLiteral("--help")}, german, tool);
        QCOMPARE(help.ExitCode, 0);
        for (const char* words : {"Aufruf: kelmctl COMMAND [OPTIONS]",
                                  "Befehle:", "Exit-Status:", "die gefundenen kompatiblen Geräte"})
            QVERIFY2(help.Out.contains(QString::fromUtf8(words)), qPrintable(help.Out));
        QVERIFY2(help.Out.contains(QLatin1String("set UNIT... FIELD=VALUE...")), qPrintable(help.Out));
        const Result refused =
            Run({QStringLiteral("set"), QStringLiteral("A"), QStringLiteral("input=usb")}, german,
                tool);
        QCOMPARE(refused.ExitCode, 2);
        QCOMPARE(
            refused.Err.trimmed(),
            QStringLiteral("kelmctl: bad value \"usb\" for input (accepted: line|mic|phantom)"));
        QTemporaryDir englishHome;
        QVERIFY(englishHome.isValid());
        const Result english = Run({QStringLiteral("--help")},
                                   Language(QStringLiteral("C"), QString(), englishHome), tool);
        QVERIFY2(english.Out.startsWith(QLatin1String("Usage: kelmctl COMMAND [OPTIONS]\n")),
                 qPrintable(english.Out));
    }

    // A signal ends the run as closing the window does: the window's state is
    // stored, the services stop, the exit is clean.
    void quitsInOrderOnSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void quitsInOrderOnSignal() {
        QFETCH(int, signal);
        // Its discovery and transport talk to loopback only.
        static const QString noNetwork = KelmControl::Testing::EnterUdpTestNetwork();
        if (!noNetwork.isEmpty()) QSKIP(qPrintable(noNetwork));

        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString probe = home.filePath(QStringLiteral("probe.json"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("KELM_UI_PROBE"), probe);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(m_binary, {QStringLiteral("--dnssd-backend"), QStringLiteral("embedded")});
        QVERIFY(process.waitForStarted(30000));

        // Up: the probe has seen the window with its page.
        const auto windowShown = [&] {
            QFile file(probe);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains("rootFrame");
        };
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(), 60000);
        QCOMPARE(::kill(static_cast<pid_t>(process.processId()), signal), 0);

        QVERIFY(process.waitForFinished(60000));
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        for (const char* report : {"Sanitizer", "runtime error:"})
            QVERIFY2(!errors.contains(QLatin1String(report)), qPrintable(errors));

        const QString name =
            QString::fromLatin1(KelmControl::Platform::PackageVersion::DisplayName);
        const auto geometry =
            KelmControl::Platform::QSettingsStore(
                home.filePath(QStringLiteral("config/%1/%1.conf").arg(name)))
                .Get(QStringLiteral("windowGeometry"));
        QVERIFY2(geometry && geometry->typeId() == QMetaType::QByteArray, qPrintable(errors));
    }
};

// Gives the test an application object without a GUI, so the test itself needs no display either.
QTEST_GUILESS_MAIN(tst_Program)
#include "tst_Program.moc"
