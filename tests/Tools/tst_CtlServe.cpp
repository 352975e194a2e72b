// `kelmctl serve` records what it changes in the machine's show log, as the
// window does: the real program on this machine with a simulated unit on a
// loopback address, changed from OSC, through the HTTP API (a field and a
// preset), by one-shot kelmctl commands beside it (set, press, preset apply)
// and on the unit itself.
#include <signal.h>

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>
#include <vector>

#include "Common/Settings.h"
#include "Platform/SettingsStore.h"
#include "Services/ChangeEntry.h"
#include "Services/OscMessage.h"
#include "support/E2eSimProcess.h"
#include "support/ShowLogEntries.h"
#include "support/UdpTestPorts.h"

using namespace KelmControl;
using namespace KelmControl::Tests;
using Services::ChangeEntry;
using EKind = Services::ChangeSource::EKind;

namespace {

constexpr int WAIT_MS = 30000;
const QString UNIT_NAME = QStringLiteral("Serve A");

QString KelmctlPath() {
    return qEnvironmentVariable("KELM_BINARY_DIR") + QStringLiteral("/tools/kelmctl/kelmctl");
}

}  // namespace

class tst_CtlServe : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QString m_unitAddress;
    QString m_servePort;
    QString m_kelmctlPort;
    quint16 m_oscPort = 0;
    quint16 m_httpPort = 0;
    QByteArray m_token;
    E2eSimProcess m_sim;
    QProcess m_serve;
    QByteArray m_serveErrors;
    QUdpSocket m_osc;

    QString UnitId() const { return m_unitAddress + QStringLiteral(":41161"); }
    QString LogFolder() const { return m_home.filePath(QStringLiteral("data/kelmcontrol/log")); }

    // serve and the one-shot kelmctl hear the unit on ports of their own; the
    // data folder, with the show log and the presets, is shared.
    QProcessEnvironment Environment(const QString& config) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(config));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           m_home.filePath(QStringLiteral("data")));
        return environment;
    }
    void WriteSettings(const QString& config, const QString& multicastPort) const {
        QDir().mkpath(m_home.filePath(config + QStringLiteral("/KelmControl")));
        Platform::QSettingsStore store(
            m_home.filePath(config + QStringLiteral("/KelmControl/KelmControl.conf")));
        store.Set(Common::Settings::keyMulticastPort, multicastPort);
    }
    struct Run {
        int Exit = -1;
        QByteArray Out;
    };
    Run Kelmctl(const QString& config, const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(Environment(config));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(KelmctlPath(), arguments + QStringList{QStringLiteral("--dnssd-backend"),
                                                             QStringLiteral("daemon")});
        Run run;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.Out = process.readAllStandardOutput();
        return run;
    }
    QStringList AtTheUnit() const {
        return {QStringLiteral("--address"), m_unitAddress, QStringLiteral("--wait"),
                QStringLiteral("20"), QStringLiteral("--timeout"), QStringLiteral("20")};
    }

    QList<ChangeEntry> Logged() const { return Testing::LoggedIn(LogFolder()); }
    QList<ChangeEntry> LoggedChanges(const QString& field, const QString& before,
                                     const QString& after) const {
        return Testing::ChangesOf(Logged(), UnitId(), field, before, after);
    }
    bool WaitForLogged(const QString& field, const QString& before, const QString& after) const {
        return QTest::qWaitFor([&] { return !LoggedChanges(field, before, after).isEmpty(); },
                               WAIT_MS);
    }
    // One request to serve's API, with the operator's token; the status.
    int Api(const QByteArray& verb, const QString& path, const QByteArray& body) {
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(QString::number(m_httpPort), path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + m_token);
        QNetworkReply* reply = network.sendCustomRequest(request, verb, body);
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, WAIT_MS)) return -1;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

private slots:
    void initTestCase() {
        // Sockets on loopback, asking no proxy (whose lookup runs on a thread of Qt's).
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(m_home.isValid());
        m_servePort = Testing::FreeUdpPort();
        m_kelmctlPort = Testing::FreeUdpPort();
        m_oscPort = Testing::FreeUdpPort().toUShort();
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            m_httpPort = probe.serverPort();
        }
        // The simulator ends at once when its address's port is taken: another address then.
        bool started = false;
        for (int attempt = 0; attempt < 8 && !started; ++attempt) {
            m_unitAddress = Testing::RandomLoopbackAddress();
            started = m_sim.StartHere(
                {QStringLiteral("--unit"),
                 QStringLiteral("A@%1,instance=%2,nopublish").arg(m_unitAddress, UNIT_NAME),
                 QStringLiteral("--report-to"), QStringLiteral("127.0.0.1:") + m_servePort,
                 QStringLiteral("--report-to"), QStringLiteral("127.0.0.1:") + m_kelmctlPort});
        }
        QVERIFY2(started, qPrintable(m_sim.Errors()));
        for (const char* line : {"set A input line", "set A talkback-mutes-pgm off",
                                 "set A program-mutes-tb off", "set A program-mode latching"}) {
            QVERIFY(m_sim.Control(QString::fromLatin1(line)));
        }
        WriteSettings(QStringLiteral("config"), m_servePort);
        WriteSettings(QStringLiteral("config-kelmctl"), m_kelmctlPort);
        const Run token = Kelmctl(QStringLiteral("config"),
                                  {QStringLiteral("token"), QStringLiteral("add"),
                                   QStringLiteral("desk"), QStringLiteral("--role"),
                                   QStringLiteral("operate")});
        QCOMPARE(token.Exit, 0);
        m_token = token.Out.trimmed();
        QVERIFY(!m_token.isEmpty());
        // The unit's settings as they are now, for the preset applied later.
        QCOMPARE(Kelmctl(QStringLiteral("config-kelmctl"),
                         QStringList{QStringLiteral("preset"), QStringLiteral("save"),
                                     QStringLiteral("Night"), m_unitAddress} +
                             AtTheUnit())
                     .Exit,
                 0);

        m_serve.setProcessEnvironment(Environment(QStringLiteral("config")));
        QObject::connect(&m_serve, &QProcess::readyReadStandardError,
                         [this] { m_serveErrors += m_serve.readAllStandardError(); });
        m_serve.start(KelmctlPath(),
                      {QStringLiteral("serve"), QStringLiteral("--address"), m_unitAddress,
                       QStringLiteral("--osc-port"), QString::number(m_oscPort),
                       QStringLiteral("--http-port"), QString::number(m_httpPort),
                       QStringLiteral("--verbose"), QStringLiteral("--dnssd-backend"),
                       QStringLiteral("daemon")});
        QVERIFY(m_serve.waitForStarted());
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return m_serveErrors.contains("OSC on") &&
                                m_serveErrors.contains("HTTP API on");
                     },
                     WAIT_MS),
                 m_serveErrors.constData());
        m_osc.setProxy(QNetworkProxy::NoProxy);
        QVERIFY(m_osc.bind(QHostAddress::LocalHost, 0));
    }

    void cleanupTestCase() {
        if (m_serve.state() != QProcess::NotRunning) {
            m_serve.kill();
            m_serve.waitForFinished();
        }
        m_sim.Stop();
    }

    void aChangeFromAnOscClient() {
        m_osc.writeDatagram(
            // Added by its address, the unit is named by it.
            Services::OscMessage{QStringLiteral("/kelm/") + m_unitAddress + QStringLiteral("/input"),
                                 "s",
                                 {QStringLiteral("mic")}}
                .Encode(),
            QHostAddress::LocalHost, m_oscPort);
        QVERIFY2(
            WaitForLogged(QStringLiteral("input"), QStringLiteral("line"), QStringLiteral("mic")),
            qPrintable(Testing::Describe(Logged())));
    }

    void aChangeThroughTheApi() {
        QCOMPARE(Api("PATCH", QStringLiteral("/api/v1/units/") + UnitId(),
                     R"({"talkback_mutes_program": true})"),
                 200);
        QVERIFY2(WaitForLogged(QStringLiteral("talkback_mutes_program"), QStringLiteral("false"),
                               QStringLiteral("true")),
                 qPrintable(Testing::Describe(Logged())));
    }

    // Made on the unit itself: serve saw it in a status and nobody logged it.
    void aChangeOnTheUnitItself() {
        QVERIFY(m_sim.Control(QStringLiteral("set A program-mode cough")));
        QVERIFY2(WaitForLogged(QStringLiteral("program_mode"), QStringLiteral("latching"),
                               QStringLiteral("cough")),
                 qPrintable(Testing::Describe(Logged())));
    }

    void aPresetThroughTheApi() {
        QCOMPARE(Api("POST", QStringLiteral("/api/v1/presets/Night/apply"),
                     QStringLiteral(R"({"units": ["%1"]})").arg(UnitId()).toUtf8()),
                 200);
        QVERIFY2(WaitForLogged(QStringLiteral("program_mode"), QStringLiteral("cough"),
                               QStringLiteral("latching")),
                 qPrintable(Testing::Describe(Logged())));
    }

    // kelmctl logs its own change; serve sees it in a status and finds it logged.
    void aOneShotKelmctlBesideServe() {
        QCOMPARE(Kelmctl(QStringLiteral("config-kelmctl"),
                         QStringList{QStringLiteral("set"), m_unitAddress,
                                     QStringLiteral("program_mutes_talkback=true")} +
                             AtTheUnit())
                     .Exit,
                 0);
        QVERIFY2(WaitForLogged(QStringLiteral("program_mutes_talkback"), QStringLiteral("false"),
                               QStringLiteral("true")),
                 qPrintable(Testing::Describe(Logged())));
    }

    // The other one-shot commands that change a unit: a press held a moment
    // and released, and a preset.
    void aPressAndAPresetFromKelmctlBesideServe() {
        QCOMPARE(Kelmctl(QStringLiteral("config-kelmctl"),
                         QStringList{QStringLiteral("press"), m_unitAddress,
                                     QStringLiteral("talkback"), QStringLiteral("--hold"),
                                     QStringLiteral("0.2")} +
                             AtTheUnit())
                     .Exit,
                 0);
        QVERIFY2(WaitForLogged(QStringLiteral("talkback"), QStringLiteral("true"),
                               QStringLiteral("false")),
                 qPrintable(Testing::Describe(Logged())));
        QCOMPARE(Kelmctl(QStringLiteral("config-kelmctl"),
                         QStringList{QStringLiteral("preset"), QStringLiteral("apply"),
                                     QStringLiteral("Night"), m_unitAddress} +
                             AtTheUnit())
                     .Exit,
                 0);
        QVERIFY2(WaitForLogged(QStringLiteral("program_mutes_talkback"), QStringLiteral("true"),
                               QStringLiteral("false")),
                 qPrintable(Testing::Describe(Logged())));
    }

    // Ended as systemd ends it: whatever serve still had to decide is
    // decided; every change is in the log once, with its source.
    void eachChangeIsLoggedOnceWithItsSource() {
        ::kill(static_cast<pid_t>(m_serve.processId()), SIGTERM);
        QVERIFY(m_serve.waitForFinished(60000));
        QCOMPARE(m_serve.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_serve.exitCode(), 128 + SIGTERM);
        struct Expected {
            const char* Field;
            const char* Before;
            const char* After;
            EKind Kind;
            QString Detail;
        };
        const QList<ChangeEntry> all = Logged();
        for (const Expected& expected :
             {Expected{"input", "line", "mic", EKind::Osc,
                       QStringLiteral("127.0.0.1:") + QString::number(m_osc.localPort())},
              Expected{"talkback_mutes_program", "false", "true", EKind::Api,
                       QStringLiteral("desk")},
              Expected{"program_mode", "latching", "cough", EKind::Elsewhere, QString()},
              Expected{"program_mode", "cough", "latching", EKind::Preset, QStringLiteral("Night")},
              Expected{"program_mutes_talkback", "false", "true", EKind::Kelmctl, QString()},
              Expected{"talkback", "false", "true", EKind::Kelmctl, QString()},
              Expected{"talkback", "true", "false", EKind::Kelmctl, QString()},
              Expected{"program_mutes_talkback", "true", "false", EKind::Preset,
                       QStringLiteral("Night")}}) {
            const auto found =
                LoggedChanges(QLatin1String(expected.Field), QLatin1String(expected.Before),
                              QLatin1String(expected.After));
            QVERIFY2(found.size() == 1,
                     qPrintable(QStringLiteral("%1=%2 logged %3 times:\n%4")
                                    .arg(QLatin1String(expected.Field),
                                         QLatin1String(expected.After),
                                         QString::number(found.size()), Testing::Describe(all))));
            QCOMPARE(found[0].Source.Kind, expected.Kind);
            QCOMPARE(found[0].Source.Detail, expected.Detail);
            QCOMPARE(found[0].Result, Model::EChangeResult::Confirmed);
        }
        QCOMPARE(LoggedChanges(QStringLiteral("program_mode"), QStringLiteral("cough"),
                               QStringLiteral("latching"))[0]
                     .Source.Via,
                 EKind::Api);
        QCOMPARE(LoggedChanges(QStringLiteral("program_mutes_talkback"), QStringLiteral("true"),
                               QStringLiteral("false"))[0]
                     .Source.Via,
                 EKind::Kelmctl);
        int elsewhere = 0;
        for (const ChangeEntry& entry : all) elsewhere += entry.Source.Kind == EKind::Elsewhere;
        QVERIFY2(elsewhere == 1, qPrintable(Testing::Describe(all)));
    }
};

QTEST_GUILESS_MAIN(tst_CtlServe)
#include "tst_CtlServe.moc"
