// kelmctl beside a running window that serves the HTTP API (local requests
// need a token here): it goes through the window's engine, answers `list`
// from its table at once, sends its changes over the window's one
// connection, which logs them once as kelmctl's, and prints what it prints
// on its own. When the window goes, so does the command, with exit 5.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "E2eKelmctl.h"
#include "E2eModelGraph.h"
#include "Platform/SettingsStore.h"
#include "Services/ApiRuntimeFile.h"
#include "Services/ShowLogReader.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"
#include "support/E2eWindow.h"

using namespace KelmControl;
using namespace KelmControl::Tests;
using Services::ChangeEntry;

namespace {

constexpr int SIM_HOST = 2;
constexpr int TIMEOUT_MS = 20000;
const QString PORT = QStringLiteral("8611");
const QString UNIT_ID = E2eLab::HostAddress(SIM_HOST) + QStringLiteral(":41161");

// Fields that move by themselves between two reads.
QByteArray Steady(const QByteArray& out) {
    const QJsonDocument document = QJsonDocument::fromJson(out);
    if (document.isNull()) return out;
    const auto steady = [](QJsonObject object) {
        object.remove(QStringLiteral("meter"));
        return object;
    };
    if (document.isObject()) {
        return QJsonDocument(steady(document.object())).toJson(QJsonDocument::Compact);
    }
    QJsonArray array;
    for (const QJsonValue& value : document.array()) array.append(steady(value.toObject()));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

}  // namespace

class tst_KelmctlClientEndToEnd : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    E2eWindow m_window;
    std::unique_ptr<E2eSimProcess> m_sim;

    QString RuntimeFile() const {
        return m_home.filePath(QStringLiteral("runtime/kelmcontrol-api.json"));
    }
    QString SettingsFile() const {
        return m_home.filePath(QStringLiteral("config/KelmControl/KelmControl.conf"));
    }
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        return environment;
    }
    QList<ChangeEntry> Logged() const {
        Services::ShowLogFollower follower(m_home.filePath(QStringLiteral("data/kelmcontrol/log")),
                                           Services::ShowLogFollower::EStart::Beginning);
        QList<ChangeEntry> all;
        do {
            all += follower.ReadNew();
        } while (follower.HasMore());
        return all;
    }
    // As a user runs it in the window's session: through the window unless
    // `standalone`, then with its own engine on the lab's DNS-SD back end.
    E2eKelmctlResult Kelmctl(QStringList arguments, bool standalone = false) const {
        if (standalone) {
            arguments << QStringLiteral("--standalone") << QStringLiteral("--dnssd-backend")
                      << E2eLab::Backend();
        }
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start(KelmctlPath(), arguments);
        E2eKelmctlResult result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            result.Err = "kelmctl did not end";
            return result;
        }
        result.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.Out = process.readAllStandardOutput();
        result.Err = process.readAllStandardError();
        return result;
    }
    // Where the unit's packets came from so far.
    QSet<QString> Senders() const {
        QSet<QString> senders;
        for (const QJsonObject& packet : m_sim->Packets()) {
            senders.insert(packet.value(QStringLiteral("sender")).toString());
        }
        return senders;
    }
    int Curl(const QString& path) const {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("-w"), QStringLiteral("%{http_code}"), QStringLiteral("--max-time"),
                    QStringLiteral("30"), QStringLiteral("http://127.0.0.1:") + PORT + path});
        if (!curl.waitForFinished(60000)) return 0;
        return curl.readAllStandardOutput().toInt();
    }

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        QVERIFY(m_home.isValid());
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("runtime"))));
        QVERIFY(QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("config/KelmControl"))));
        {
            // This computer's requests need a token too: kelmctl's is the run's own.
            Platform::QSettingsStore store(SettingsFile());
            store.Set(QStringLiteral("httpLocalNeedsToken"), QStringLiteral("true"));
        }
        m_sim = std::make_unique<E2eSimProcess>();
        QVERIFY2(m_sim->Start(SIM_HOST,
                              {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                               QStringLiteral("--unit"),
                               QStringLiteral("A@%1,instance=Booth A").arg(E2eLab::HostAddress(SIM_HOST))}),
                 qPrintable(m_sim->Errors()));
        QVERIFY(m_sim->Control(QStringLiteral("set A input line")));
        QVERIFY2(m_window.StartDisplay(), "the X server does not start");
        QVERIFY2(m_window.Start(Environment(), {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                                                QStringLiteral("--http-port"), PORT}),
                 "the application does not start");
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(RuntimeFile()); }, TIMEOUT_MS),
                 "the window leaves no runtime file");
        // Once the window's engine has the unit and its state.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const auto shown = Kelmctl({QStringLiteral("show"), UNIT_ID,
                                                     QStringLiteral("--json"), QStringLiteral("--wait"),
                                                     QStringLiteral("1")});
                         return shown.Exit == 0 &&
                                QJsonDocument::fromJson(shown.Out).object().value("alive").toBool();
                     },
                     TIMEOUT_MS),
                 "the window's engine does not show the unit");
    }

    void cleanupTestCase() {
        if (m_window.IsRunning()) m_window.Stop();
        m_sim.reset();
    }

    // The token is the runtime file's alone, and only its owner may read it.
    void theRunsTokenIsKeptInTheRuntimeFileOnly() {
        const auto read = Services::ApiRuntimeFile::Read(RuntimeFile());
        QVERIFY(std::holds_alternative<Services::ApiRuntimeFile>(read));
        const QByteArray token = std::get<Services::ApiRuntimeFile>(read).Token;
        QCOMPARE(QFile::permissions(RuntimeFile()), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ReadUser | QFile::WriteUser);
        QFile settings(SettingsFile());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(!settings.readAll().contains(token));
        // Without it, this computer is refused here.
        QCOMPARE(Curl(QStringLiteral("/api/v1/units")), 401);
    }

    // From the window's table: a wait for discovery far beyond the run's
    // bound would end the test, and the unit's state is there at once.
    void listAnswersFromTheWindowWithoutDiscovery() {
        const auto listed = Kelmctl({QStringLiteral("list"), QStringLiteral("--json"),
                                     QStringLiteral("--wait"), QStringLiteral("600"),
                                     QStringLiteral("--verbose")});
        QVERIFY2(listed.Exit == 0, listed.Err.constData());
        QVERIFY2(listed.Err.contains("through the running KelmControl"), listed.Err.constData());
        const QJsonArray units = QJsonDocument::fromJson(listed.Out).array();
        QCOMPARE(units.size(), 1);
        const QJsonObject unit = units.first().toObject();
        QCOMPARE(unit.value("name").toString(), QStringLiteral("Booth A"));
        QCOMPARE(unit.value("id").toString(), UNIT_ID);
        QCOMPARE(unit.value("firmware").toString(), QStringLiteral("v1.2"));
        QVERIFY(unit.value("alive").toBool());
    }

    // Sent over the window's connection (no packet from another socket), and
    // logged once, as kelmctl's (not as an API client's "local").
    void aChangeIsTheWindowsLoggedOnceAsKelmctls() {
        // The window's keepalives so far (read as the event loop runs).
        QVERIFY(m_sim->WaitForPacket([](const QJsonObject&) { return true; }, TIMEOUT_MS));
        const QSet<QString> before = Senders();
        QVERIFY(!before.isEmpty());
        const qsizetype from = m_sim->Packets().size();
        const auto set = Kelmctl({QStringLiteral("set"), QStringLiteral("Booth A"),
                                  QStringLiteral("input=mic")});
        QVERIFY2(set.Exit == 0, set.Err.constData());
        QVERIFY(m_sim->WaitForPacket(
            [](const QJsonObject& p) { return p.value("command").toString() == "SetControl"; },
            TIMEOUT_MS, from));
        QCOMPARE(Senders(), before);
        QList<ChangeEntry> entries;
        QVERIFY(QTest::qWaitFor(
            [&] {
                entries.clear();
                for (const ChangeEntry& entry : Logged()) {
                    if (entry.UnitId == UNIT_ID && entry.Field == QLatin1String("input") &&
                        entry.After == QLatin1String("mic"))
                        entries << entry;
                }
                return !entries.isEmpty();
            },
            TIMEOUT_MS));
        // A second entry would come within the same moment; the unit's next status has come since.
        QVERIFY(m_sim->WaitForPacket(
            [](const QJsonObject& p) { return p.value("command").toString() == "GetStatus"; },
            TIMEOUT_MS, m_sim->Packets().size()));
        entries.clear();
        for (const ChangeEntry& entry : Logged()) {
            if (entry.UnitId == UNIT_ID && entry.Field == QLatin1String("input") &&
                entry.After == QLatin1String("mic"))
                entries << entry;
        }
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().Source.Kind, Services::ChangeSource::EKind::Kelmctl);
        QCOMPARE(entries.first().Source.Detail, QString());
        QCOMPARE(entries.first().Before, QStringLiteral("line"));
        QCOMPARE(entries.first().Result, Model::EChangeResult::Confirmed);
        // kelmctl's log reads the same file.
        const auto log = Kelmctl({QStringLiteral("log"), QStringLiteral("--json")});
        QCOMPARE(log.Exit, 0);
        QVERIFY(log.Out.contains("\"kind\":\"kelmctl\""));
        QVERIFY(!log.Out.contains("\"detail\":\"local\""));
    }

    // The same command through the window and on its own: the same standard
    // output, standard error and exit status.
    void sameEitherWay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        const QStringList expect{QStringLiteral("--expect"), QStringLiteral("Booth A")};
        QTest::newRow("list") << (QStringList{QStringLiteral("list")} + expect) << 0;
        QTest::newRow("list --json") << (QStringList{QStringLiteral("list"), QStringLiteral("--json")} + expect)
                                     << 0;
        QTest::newRow("list, one expected missing")
            << QStringList{QStringLiteral("list"), QStringLiteral("--expect"), QStringLiteral("Booth A,Nowhere"),
                           QStringLiteral("--wait"), QStringLiteral("2")}
            << 4;
        QTest::newRow("show --json") << QStringList{QStringLiteral("show"), QStringLiteral("booth_a"),
                                                    QStringLiteral("--json")}
                                     << 0;
        QTest::newRow("set") << QStringList{QStringLiteral("set"), QStringLiteral("Booth A"),
                                            QStringLiteral("gain_db=-3"), QStringLiteral("manual_input=on")}
                             << 0;
        QTest::newRow("set --json, by id")
            << QStringList{QStringLiteral("set"), UNIT_ID, QStringLiteral("talkback_mode=latching"),
                           QStringLiteral("--json")}
            << 0;
        QTest::newRow("set, one of two missing")
            << QStringList{QStringLiteral("set"), QStringLiteral("Booth A"), QStringLiteral("Nowhere"),
                           QStringLiteral("gain_db=0"), QStringLiteral("--wait"), QStringLiteral("2")}
            << 4;
        QTest::newRow("set --json, missing, --keep-going")
            << QStringList{QStringLiteral("set"), QStringLiteral("Nowhere"), QStringLiteral("Booth A"),
                           QStringLiteral("gain_db=0"), QStringLiteral("--keep-going"),
                           QStringLiteral("--json"), QStringLiteral("--wait"), QStringLiteral("2")}
            << 4;
        QTest::newRow("set --all --json") << QStringList{QStringLiteral("set"), QStringLiteral("--all"),
                                                         QStringLiteral("cue_pot_limited=on"),
                                                         QStringLiteral("--json"), QStringLiteral("--wait"),
                                                         QStringLiteral("2")}
                                          << 0;
        QTest::newRow("set, bad value") << QStringList{QStringLiteral("set"), QStringLiteral("Booth A"),
                                                       QStringLiteral("input=tape")}
                                        << 2;
        QTest::newRow("press") << QStringList{QStringLiteral("press"), QStringLiteral("Booth A"),
                                              QStringLiteral("program")}
                               << 0;
        QTest::newRow("release") << QStringList{QStringLiteral("release"), QStringLiteral("Booth A"),
                                                QStringLiteral("program")}
                                 << 0;
        QTest::newRow("press --hold") << QStringList{QStringLiteral("press"), QStringLiteral("Booth A"),
                                                     QStringLiteral("talkback"), QStringLiteral("--hold"),
                                                     QStringLiteral("0.2")}
                                      << 0;
        QTest::newRow("preset save") << QStringList{QStringLiteral("preset"), QStringLiteral("save"),
                                                    QStringLiteral("desk"), QStringLiteral("Booth A"),
                                                    QStringLiteral("--force")}
                                     << 0;
        QTest::newRow("preset apply --json")
            << QStringList{QStringLiteral("preset"), QStringLiteral("apply"), QStringLiteral("desk"),
                           QStringLiteral("Booth A"), QStringLiteral("--json")}
            << 0;
        QTest::newRow("preset apply, no such preset")
            << QStringList{QStringLiteral("preset"), QStringLiteral("apply"), QStringLiteral("nothing"),
                           QStringLiteral("Booth A")}
            << 2;
    }

    void sameEitherWay() {
        QVERIFY(QFile::exists(RuntimeFile()));
        QFETCH(QStringList, arguments);
        QFETCH(int, exit);
        const auto through = Kelmctl(arguments);
        const auto alone = Kelmctl(arguments + QStringList{QStringLiteral("--wait"), QStringLiteral("10")},
                                   true);
        QVERIFY2(through.Exit == exit, through.Err.constData());
        QVERIFY2(alone.Exit == exit, alone.Err.constData());
        QCOMPARE(Steady(through.Out), Steady(alone.Out));
        QCOMPARE(through.Err, alone.Err);
    }

    // A command going on when the window ends gives exit 5 and says why; the
    // window's clean end takes its runtime file away.
    void theWindowGoingEndsTheCommand() {
        QProcess watch;
        watch.setProcessEnvironment(Environment());
        watch.start(KelmctlPath(), {QStringLiteral("watch"), QStringLiteral("Booth A")});
        QVERIFY(watch.waitForStarted());
        QVERIFY2(QTest::qWaitFor([&] { return watch.canReadLine(); }, TIMEOUT_MS),
                 "kelmctl watch does not watch through the window");
        QVERIFY(watch.readLine().contains("found Booth A"));
        QVERIFY(m_window.Stop());
        QVERIFY(watch.waitForFinished(TIMEOUT_MS));
        QCOMPARE(watch.exitCode(), 5);
        QVERIFY(watch.readAllStandardError().contains("kelmctl: the running KelmControl went away"));
        QVERIFY(!QFile::exists(RuntimeFile()));
    }

    // A file left by a run that is gone is no instance: kelmctl works on its own.
    void aStaleFileIsPassedBy() {
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QCOMPARE(Services::ApiRuntimeFile::Write(RuntimeFile(),
                                                 Services::ApiRuntimeFile{PORT.toInt(), pid, "old"}),
                 QString());
        const auto listed = Kelmctl({QStringLiteral("list"), QStringLiteral("--expect"),
                                     QStringLiteral("Booth A"), QStringLiteral("--wait"),
                                     QStringLiteral("10"), QStringLiteral("--verbose")});
        QVERIFY2(listed.Exit == 0, listed.Err.constData());
        QVERIFY2(listed.Err.contains("standalone: ") && listed.Err.contains("is gone"),
                 listed.Err.constData());
        QVERIFY(listed.Out.contains("Booth A"));
    }
};

int main(int argc, char* argv[]) { return RunE2eTests<tst_KelmctlClientEndToEnd>(argc, argv); }

#include "tst_KelmctlClientEndToEnd.moc"
