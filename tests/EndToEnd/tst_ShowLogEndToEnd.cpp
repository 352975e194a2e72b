// Who changed what, on air: the window and `kelmctl watch` open on one unit,
// a change from each source, and the one shared show log of the machine.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "E2eKelmctl.h"
#include "Platform/SettingsStore.h"
#include "Services/OscSettings.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"
#include "support/E2eWindow.h"
#include "support/ShowLogEntries.h"

using namespace KelmControl;
using namespace KelmControl::Tests;
using Services::ChangeEntry;
using EKind = Services::ChangeSource::EKind;

namespace {

constexpr int LOG_TIMEOUT_MS = 15000;
const QString OSC_PORT = QStringLiteral("9000");
const QString UNIT_ID = E2eLab::HostAddress(2) + QStringLiteral(":41161");

}  // namespace

class tst_ShowLogEndToEnd : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    E2eWindow m_window;
    std::unique_ptr<E2eSimProcess> m_sim;
    QProcess m_watch;

    QString LogFolder() const { return m_home.filePath(QStringLiteral("data/kelmcontrol/log")); }
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           m_home.filePath(QStringLiteral("data")));
        return environment;
    }
    QList<ChangeEntry> Logged() const { return Testing::LoggedIn(LogFolder()); }
    // The entries of the field from one value to another.
    QList<ChangeEntry> LoggedChanges(const QString& field, const QString& before,
                                     const QString& after) const {
        return Testing::ChangesOf(Logged(), UNIT_ID, field, before, after);
    }
    bool WaitForLogged(const QString& field, const QString& before, const QString& after) const {
        return QTest::qWaitFor([&] { return !LoggedChanges(field, before, after).isEmpty(); },
                               LOG_TIMEOUT_MS);
    }
    // kelmctl in the app host, in the window's home: the same log and presets.
    E2eKelmctlResult Kelmctl(const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start(KelmctlPath(),
                      QStringList{QStringLiteral("--wait"), QStringLiteral("10")} + arguments +
                          QStringList{QStringLiteral("--dnssd-backend"), E2eLab::Backend()});
        E2eKelmctlResult result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.Out = process.readAllStandardOutput();
        result.Err = process.readAllStandardError();
        return result;
    }
    bool OscSend(const QStringList& arguments) const {
        QProcess send;
        send.start(QStringLiteral("oscsend"),
                   QStringList{QStringLiteral("127.0.0.1"), OSC_PORT} + arguments);
        return send.waitForFinished(10000) && send.exitCode() == 0;
    }
    void OpenPanel() {
        const auto row = m_window.WaitFor(QStringLiteral("/") + UNIT_ID,
                                          [](const E2eWindow::Widget&) { return true; });
        QVERIFY2(row, "the unit is not listed");
        QVERIFY(m_window.ClickAt(QPoint(row->Rect.x() + 8, row->Centre().y())));
        QVERIFY2(m_window.WaitFor(QStringLiteral("/textDeviceName"),
                                  [](const E2eWindow::Widget& w) {
                                      return w.Text.contains(QLatin1String("Commentary 1"));
                                  }),
                 "no panel for the unit");
    }
private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        for (const char* tool : {"Xvfb", "xdotool", "oscsend"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QSKIP(qPrintable(
                    QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(tool)));
            }
        }
        QVERIFY(m_home.isValid());
        // OSC on in the window, from this computer.
        QDir().mkpath(m_home.filePath(QStringLiteral("config/KelmControl")));
        {
            Platform::QSettingsStore store(
                m_home.filePath(QStringLiteral("config/KelmControl/KelmControl.conf")));
            Services::OscSettings osc;
            osc.Enabled = true;
            osc.Port = OSC_PORT.toInt();
            osc.Write(store);
        }
        m_sim = std::make_unique<E2eSimProcess>();
        QVERIFY2(m_sim->Start(
                     2, {QStringLiteral("--unit"),
                         QStringLiteral("A@%1,instance=Commentary 1").arg(E2eLab::HostAddress(2)),
                         QStringLiteral("--dnssd-backend"), E2eLab::Backend()}),
                 qPrintable(m_sim->Errors()));
        QVERIFY(m_sim->Control(QStringLiteral("set A input line")));
        QVERIFY(m_sim->Control(QStringLiteral("set A talkback-mutes-pgm off")));
        QVERIFY(m_sim->Control(QStringLiteral("set A program-mode latching")));
        QVERIFY2(m_window.StartDisplay(), "the X server does not start");
        QVERIFY2(
            m_window.Start(Environment(), {QStringLiteral("--dnssd-backend"), E2eLab::Backend()}),
            "the application does not start");
        OpenPanel();
        QVERIFY2(m_window.WaitFor(QStringLiteral("/comboInputSel"),
                                  [](const E2eWindow::Widget& w) { return w.Text == "Line"; }),
                 "the panel does not show the unit's input");
        m_watch.setProcessEnvironment(Environment());
        m_watch.start(KelmctlPath(),
                      {QStringLiteral("watch"), QStringLiteral("Commentary 1"),
                       QStringLiteral("--json"), QStringLiteral("--wait"), QStringLiteral("10"),
                       QStringLiteral("--dnssd-backend"), E2eLab::Backend()});
        QVERIFY(m_watch.waitForStarted());
        QVERIFY2(QTest::qWaitFor([&] { return m_watch.canReadLine(); }, LOG_TIMEOUT_MS),
                 "kelmctl watch does not watch");
    }

    void cleanupTestCase() {
        if (m_watch.state() != QProcess::NotRunning) {
            m_watch.terminate();
            m_watch.waitForFinished(10000);
        }
        m_window.Stop();
        m_sim.reset();
    }

    void aChangeFromThePanel() {
        const auto mutes = m_window.Find(QStringLiteral("/talkbackMutes"));
        QVERIFY(mutes);
        QVERIFY(m_window.ClickAt(QPoint(mutes->Rect.x() + 8, mutes->Centre().y())));
        QVERIFY2(WaitForLogged(QStringLiteral("talkback_mutes_program"), QStringLiteral("false"),
                               QStringLiteral("true")),
                 qPrintable(Testing::Describe(Logged())));
    }

    void aChangeFromKelmctl() {
        const auto set = Kelmctl(
            {QStringLiteral("set"), QStringLiteral("Commentary 1"), QStringLiteral("input=mic")});
        QVERIFY2(set.Exit == 0, set.Err.constData());
        QVERIFY2(
            WaitForLogged(QStringLiteral("input"), QStringLiteral("line"), QStringLiteral("mic")),
            qPrintable(Testing::Describe(Logged())));
        // The window saw it in a status and names who made it, from the log.
        QVERIFY2(
            m_window.WaitFor(QStringLiteral("/comboInputSel"),
                             [](const E2eWindow::Widget& w) {
                                 return w.ToolTip.contains(QLatin1String("Changed by kelmctl at"));
                             }),
            "the panel does not name kelmctl");
    }

    void aChangeFromOsc() {
        QVERIFY(OscSend({QStringLiteral("/kelm/Commentary_1/gain_db"), QStringLiteral("f"),
                         QStringLiteral("-6")}));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (const ChangeEntry& entry : Logged()) {
                             if (entry.Field == QLatin1String("gain_db") &&
                                 entry.After == QLatin1String("-6.01"))
                                 return true;
                         }
                         return false;
                     },
                     LOG_TIMEOUT_MS),
                 qPrintable(Testing::Describe(Logged())));
    }

    void aChangeFromAPreset() {
        QCOMPARE(Kelmctl({QStringLiteral("preset"), QStringLiteral("save"), QStringLiteral("Night"),
                          QStringLiteral("Commentary 1")})
                     .Exit,
                 0);
        QCOMPARE(Kelmctl({QStringLiteral("set"), QStringLiteral("Commentary 1"),
                          QStringLiteral("program_mode=cough")})
                     .Exit,
                 0);
        const auto apply = Kelmctl({QStringLiteral("preset"), QStringLiteral("apply"),
                                    QStringLiteral("Night"), QStringLiteral("Commentary 1")});
        QVERIFY2(apply.Exit == 0, apply.Err.constData());
        QVERIFY2(WaitForLogged(QStringLiteral("program_mode"), QStringLiteral("cough"),
                               QStringLiteral("latching")),
                 qPrintable(Testing::Describe(Logged())));
    }

    void aChangeOnTheUnitItself() {
        QVERIFY(m_sim->Control(QStringLiteral("set A input phantom")));
        // The mark comes a moment after the status, for ten seconds; the
        // entry when the change is decided, a little later.
        const auto marked =
            m_window.WaitFor(QStringLiteral("/comboInputSel"), [](const E2eWindow::Widget& w) {
                return w.ToolTip.contains(QLatin1String("Changed elsewhere at")) &&
                       w.ToolTip.contains(QLatin1String("(was Mic)"));
            });
        QVERIFY2(marked, "the panel does not mark the input changed elsewhere");
        QVERIFY2(WaitForLogged(QStringLiteral("input"), QStringLiteral("mic"),
                               QStringLiteral("phantom")),
                 qPrintable(Testing::Describe(Logged())));
    }

    // Each logged once, by the process that sent it, with its source and
    // both values; the window and kelmctl watch saw every one of them.
    void eachChangeIsLoggedOnceWithItsSource() {
        struct Expected {
            const char* Field;
            const char* Before;
            const char* After;
            EKind Kind;
        };
        // Past the deciding of the changes seen elsewhere.
        QTest::qWait(3000);
        const QList<ChangeEntry> all = Logged();
        for (const Expected& expected :
             {Expected{"talkback_mutes_program", "false", "true", EKind::Panel},
              Expected{"input", "line", "mic", EKind::Kelmctl},
              Expected{"program_mode", "latching", "cough", EKind::Kelmctl},
              Expected{"program_mode", "cough", "latching", EKind::Preset},
              Expected{"input", "mic", "phantom", EKind::Elsewhere}}) {
            const auto found =
                LoggedChanges(QLatin1String(expected.Field), QLatin1String(expected.Before),
                              QLatin1String(expected.After));
            QVERIFY2(
                found.size() == 1,
                qPrintable(QStringLiteral("%1=%2 logged %3 times:\n%4")
                               .arg(QLatin1String(expected.Field), QLatin1String(expected.After),
                                    QString::number(found.size()), Testing::Describe(all))));
            QCOMPARE(found[0].Before, QLatin1String(expected.Before));
            QCOMPARE(found[0].Source.Kind, expected.Kind);
            QCOMPARE(found[0].Result, Model::EChangeResult::Confirmed);
            QCOMPARE(found[0].UnitName, QStringLiteral("Commentary 1"));
        }
        const auto preset = LoggedChanges(QStringLiteral("program_mode"), QStringLiteral("cough"),
                                          QStringLiteral("latching"));
        QCOMPARE(preset[0].Source.Detail, QStringLiteral("Night"));
        QCOMPARE(preset[0].Source.Via, EKind::Kelmctl);
        QList<ChangeEntry> osc;
        for (const ChangeEntry& entry : all) {
            if (entry.Field == QLatin1String("gain_db") && entry.After == QLatin1String("-6.01") &&
                entry.Before != entry.After)
                osc << entry;
        }
        QVERIFY2(osc.size() == 1, qPrintable(Testing::Describe(all)));
        QCOMPARE(osc[0].Source.Kind, EKind::Osc);
        QVERIFY2(osc[0].Source.Detail.startsWith(QLatin1String("127.0.0.1:")),
                 qPrintable(osc[0].Source.Detail));
        int elsewhere = 0;
        for (const ChangeEntry& entry : all) elsewhere += entry.Source.Kind == EKind::Elsewhere;
        QVERIFY2(elsewhere == 1, qPrintable(Testing::Describe(all)));
    }

    // Killed right after a change, the window's entry is there when it starts again.
    void theLogSurvivesKillNineOfTheWindow() {
        const auto mutes = m_window.Find(QStringLiteral("/talkbackMutes"));
        QVERIFY(mutes);
        QVERIFY(m_window.ClickAt(QPoint(mutes->Rect.x() + 8, mutes->Centre().y())));
        QVERIFY2(WaitForLogged(QStringLiteral("talkback_mutes_program"), QStringLiteral("true"),
                               QStringLiteral("false")),
                 qPrintable(Testing::Describe(Logged())));
        m_window.Kill();
        QVERIFY2(
            m_window.Start(Environment(), {QStringLiteral("--dnssd-backend"), E2eLab::Backend()}),
            "the application does not start again");
        // A start on a loaded machine may take a while.
        QVERIFY2(m_window.WaitFor(
                     QStringLiteral("rootFrame"), [](const E2eWindow::Widget&) { return true; },
                     3 * E2eWindow::UI_TIMEOUT_MS),
                 "the window does not show again");
        const auto logged = Kelmctl({QStringLiteral("log"), QStringLiteral("--json"),
                                     QStringLiteral("--unit"), QStringLiteral("Commentary 1")});
        QCOMPARE(logged.Exit, 0);
        int whole = 0;
        for (const QByteArray& line : logged.Out.split('\n')) whole += !line.isEmpty();
        QCOMPARE(whole, Logged().size());
        const auto found = LoggedChanges(QStringLiteral("talkback_mutes_program"),
                                         QStringLiteral("true"), QStringLiteral("false"));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].Source.Kind, EKind::Panel);
    }
};

int main(int argc, char* argv[]) {
    return E2eLab::Main(argc, argv, [](int c, char* v[]) {
        QCoreApplication application(c, v);
        tst_ShowLogEndToEnd test;
        return QTest::qExec(&test, c, v);
    });
}

#include "tst_ShowLogEndToEnd.moc"
