// The HTTP and WebSocket API of `kelmctl serve` driven by clients that are
// not the project's: curl for the requests, python3-websockets for the
// events. From this computer no token is needed; from another lab host a
// view and an operate token open their doors, and bad input is refused
// with nothing sent.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "E2eApiClients.h"
#include "E2eKelmctl.h"
#include "E2eModelGraph.h"
#include "Platform/PackageVersion.h"
#include "Services/GainDecibels.h"
#include "Platform/SettingsStore.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"

using namespace KelmControl;
using namespace KelmControl::Tests;
using E2eApi::Answer;

namespace {

constexpr int SIM_HOST = 2;
// Another computer on the LAN, with a dashboard.
constexpr int REMOTE_HOST = 3;
constexpr int TIMEOUT_MS = 15000;
const QString PORT = QStringLiteral("8611");
const QString UNIT_ID = QStringLiteral("10.77.0.12:41161");
const QString UNIT_PATH = QStringLiteral("/api/v1/units/10.77.0.12%3A41161");

QString AppAddress() { return E2eLab::HostAddress(E2eLab::APP_HOST); }

QString Url(int host, const QString& path) {
    const QString address = host == E2eLab::APP_HOST ? QStringLiteral("127.0.0.1") : AppAddress();
    return QStringLiteral("http://%1:%2%3").arg(address, PORT, path);
}

// One request by curl from `host`; the body, if any, on its standard input.
Answer Curl(int host, const QString& method, const QString& path, const QByteArray& body = {},
            const QString& token = {}) {
    return E2eApi::Curl(host, Url(host, QString()), method, path, body, token);
}

// The WebSocket client from `host`, running until it ends by itself.
struct Events : E2eApi::Events {
    void Start(int host, const QStringList& arguments) {
        const QString address =
            host == E2eLab::APP_HOST ? QStringLiteral("127.0.0.1") : AppAddress();
        E2eApi::Events::Start(host, QStringLiteral("ws://%1:%2/api/v1/events").arg(address, PORT),
                              arguments);
    }
};

QJsonObject Unit(int host = E2eLab::APP_HOST, const QString& token = {}) {
    return Curl(host, QStringLiteral("GET"), UNIT_PATH, QByteArray(), token).Object();
}

}  // namespace

class tst_ApiEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        if (!E2eApi::ApiClientsInstalled()) QFAIL("curl and python3-websockets are not installed: run scripts/setup");
        QVERIFY(m_config.isValid());
        // Every kelmctl here, serve included, reads this settings file.
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        {
            Platform::QSettingsStore store(m_config.filePath(
                QStringLiteral("%1/%1.conf").arg(QLatin1String(Platform::PackageVersion::DisplayName))));
            store.Set(QStringLiteral("httpAllowLan"), QStringLiteral("true"));
        }
        m_viewToken = AddToken(QStringLiteral("wall"), QStringLiteral("view"));
        m_operateToken = AddToken(QStringLiteral("desk"), QStringLiteral("operate"));
        QVERIFY(!m_viewToken.isEmpty() && !m_operateToken.isEmpty());

        m_sim = std::make_unique<E2eSimProcess>();
        QVERIFY2(m_sim->Start(SIM_HOST, {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                                         QStringLiteral("--unit"),
                                         QStringLiteral("A@%1,instance=Booth A")
                                             .arg(E2eLab::HostAddress(SIM_HOST))}),
                 qPrintable(m_sim->Errors()));
        m_serve.start(E2eLab::ExecProgram(),
                      E2eLab::ExecArguments(E2eLab::APP_HOST,
                                            KelmctlCommand({QStringLiteral("serve"),
                                                            QStringLiteral("--http-port"), PORT,
                                                            QStringLiteral("--verbose")})));
        QVERIFY(m_serve.waitForStarted());
        QByteArray err;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         err += m_serve.readAllStandardError();
                         return err.contains("HTTP API on all interfaces port 8611");
                     },
                     TIMEOUT_MS),
                 err.constData());
        QVERIFY(QTest::qWaitFor(
            [&] { return Unit().value(QStringLiteral("alive")).toBool(); }, TIMEOUT_MS));
    }

    void cleanupTestCase() {
        if (m_serve.state() != QProcess::NotRunning) {
            m_serve.terminate();
            QVERIFY(m_serve.waitForFinished(TIMEOUT_MS));
            // Ended by SIGTERM, after letting go of what its clients held.
            QCOMPARE(m_serve.exitCode(), 128 + 15);
        }
        m_sim.reset();
    }

    // The settings file keeps the tokens' hashes only.
    void settingsKeepNoToken() {
        QFile file(m_config.filePath(
            QStringLiteral("%1/%1.conf").arg(QLatin1String(Platform::PackageVersion::DisplayName))));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("desk:operate:"));
        QVERIFY(!text.contains(m_viewToken.toLatin1()));
        QVERIFY(!text.contains(m_operateToken.toLatin1()));
        const auto listed = RunKelmctl({QStringLiteral("token"), QStringLiteral("list")});
        QCOMPARE(listed.Exit, 0);
        QCOMPARE(listed.Out, QByteArray("wall view\ndesk operate\n"));
    }

    void unitsAndMetrics() {
        const Answer units = Curl(E2eLab::APP_HOST, QStringLiteral("GET"), QStringLiteral("/api/v1/units"));
        QCOMPARE(units.Code, 200);
        const QJsonArray list = QJsonDocument::fromJson(units.Body).array();
        QVERIFY2(list.size() == 1, units.Body.constData());
        QCOMPARE(list[0].toObject().value(QStringLiteral("id")).toString(), UNIT_ID);
        QCOMPARE(list[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Booth A"));
        // Percent-encoded and bare ids name the same unit.
        const Answer bare = Curl(E2eLab::APP_HOST, QStringLiteral("GET"),
                                 QStringLiteral("/api/v1/units/") + UNIT_ID);
        QCOMPARE(bare.Code, 200);
        QCOMPARE(bare.Object().value(QStringLiteral("id")).toString(), UNIT_ID);
        QCOMPARE(Curl(E2eLab::APP_HOST, QStringLiteral("GET"), QStringLiteral("/api/v1/units/nobody")).Code,
                 404);
        QCOMPARE(Curl(E2eLab::APP_HOST, QStringLiteral("GET"), QStringLiteral("/api/v1/presets")).Code,
                 200);
        QCOMPARE(Curl(E2eLab::APP_HOST, QStringLiteral("GET"), QStringLiteral("/api/v1/log")).Code, 200);
        const Answer metrics = Curl(E2eLab::APP_HOST, QStringLiteral("GET"), QStringLiteral("/metrics"));
        QCOMPARE(metrics.Code, 200);
        QVERIFY2(metrics.Body.contains("kelm_unit_up{id=\"10.77.0.12:41161\",name=\"Booth A\"} 1\n"),
                 metrics.Body.constData());
        QVERIFY(metrics.Body.contains("kelm_http_requests_total{code=\"404\"}"));
        QVERIFY(metrics.Body.contains("kelm_datagrams_received_total "));
    }

    // A PATCH is confirmed with the new state, and a WebSocket client hears
    // the change with its source.
    void patchConfirmedAndHeardOnTheWebSocket() {
        Events events;
        events.Start(E2eLab::APP_HOST,
                     {QStringLiteral("--until"), QStringLiteral("\"field\":\"input\"")});
        QVERIFY2(events.Heard("\"type\":\"snapshot\""), events.out.constData());
        const QJsonArray units =
            events.Of(QStringLiteral("snapshot")).first().value(QStringLiteral("units")).toArray();
        QCOMPARE(units.size(), 1);
        QCOMPARE(units[0].toObject().value(QStringLiteral("id")).toString(), UNIT_ID);

        const Answer answer = Curl(E2eLab::APP_HOST, QStringLiteral("PATCH"), UNIT_PATH,
                                   R"({"gain_db": 6, "input": "mic"})");
        QCOMPARE(answer.Code, 200);
        // 6 dB is the unit's step at 5.97, reported with its own step.
        QCOMPARE(answer.Object().value(QStringLiteral("gain_db")).toDouble(),
                 Services::ReportedGainDb(Services::RawFromGainDb(6)));
        QCOMPARE(answer.Object().value(QStringLiteral("gain_raw")).toInt(),
                 int(Services::RawFromGainDb(6)));
        QCOMPARE(answer.Object().value(QStringLiteral("input")).toString(), QStringLiteral("mic"));
        QVERIFY2(events.Heard("\"field\":\"input\""), events.out.constData());
        const auto changes = events.Of(QStringLiteral("change"));
        QVERIFY(!changes.isEmpty());
        const QJsonObject change = changes.last();
        QCOMPARE(change.value(QStringLiteral("after")).toString(), QStringLiteral("mic"));
        QCOMPARE(change.value(QStringLiteral("source")).toObject().value(QStringLiteral("kind")).toString(),
                 QStringLiteral("api"));
        QCOMPARE(change.value(QStringLiteral("source")).toObject().value(QStringLiteral("detail")).toString(),
                 QStringLiteral("local"));
    }

    void badInputRefused_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("names");
        const QString press = UNIT_PATH + QStringLiteral("/press");
        QTest::newRow("unknown field") << "PATCH" << UNIT_PATH << QByteArray(R"({"volume": 3})") << 400
                                       << QByteArray("\"field\":\"volume\"");
        QTest::newRow("bad value") << "PATCH" << UNIT_PATH << QByteArray(R"({"input": "tape"})") << 400
                                   << QByteArray("line|mic|phantom");
        QTest::newRow("gain out of range") << "PATCH" << UNIT_PATH << QByteArray(R"({"gain_db": 99})")
                                           << 400 << QByteArray("\"field\":\"gain_db\"");
        QTest::newRow("malformed JSON") << "PATCH" << UNIT_PATH << QByteArray(R"({"gain_db": })") << 400
                                        << QByteArray("\"offset\":");
        QTest::newRow("not an object") << "PATCH" << UNIT_PATH << QByteArray("[1]") << 400
                                       << QByteArray("JSON object");
        QTest::newRow("unknown unit") << "PATCH" << QStringLiteral("/api/v1/units/nobody")
                                      << QByteArray(R"({"gain_db": 1})") << 404 << QByteArray("nobody");
        QTest::newRow("bad button") << "POST" << press << QByteArray(R"({"button": "cue"})") << 400
                                    << QByteArray("talkback|program");
        QTest::newRow("unknown press field")
            << "POST" << press << QByteArray(R"({"button": "talkback", "colour": 1})") << 400
            << QByteArray("colour");
        QTest::newRow("body over 64 KiB")
            << "PATCH" << UNIT_PATH
            << QByteArray("{\"input\": \"mic\", \"pad\": \"") + QByteArray(70000, 'x') + "\"}" << 413
            << QByteArray("64 KiB");
        QTest::newRow("a WebSocket path without the upgrade")
            << "GET" << QStringLiteral("/api/v1/events") << QByteArray() << 400 << QByteArray("WebSocket");
    }

    // Refused with a reason, and nothing reaches the unit.
    void badInputRefused() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QByteArray, names);
        const QJsonObject before = Unit();
        const Answer answer = Curl(E2eLab::APP_HOST, method, path, body);
        QCOMPARE(answer.Code, code);
        QVERIFY2(answer.Body.contains(names), answer.Body.constData());
        QJsonObject after = Unit();
        for (const char* moving : {"meter"}) {
            after.remove(QLatin1String(moving));
        }
        QJsonObject beforeStill = before;
        beforeStill.remove(QStringLiteral("meter"));
        QCOMPARE(after, beforeStill);
    }

    // Held while the request is open; released at once when its client goes.
    void holdReleasedWhenTheClientDisconnects() {
        const Answer held = Curl(E2eLab::APP_HOST, QStringLiteral("POST"), UNIT_PATH + QStringLiteral("/press"),
                                 R"({"button": "program", "hold_ms": 300})");
        QCOMPARE(held.Code, 200);
        QCOMPARE(held.Object().value(QStringLiteral("program")).toBool(), false);

        QProcess curl;
        curl.start(E2eLab::ExecProgram(),
                   E2eLab::ExecArguments(
                       E2eLab::APP_HOST,
                       {QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-X"),
                        QStringLiteral("POST"), QStringLiteral("--data-binary"),
                        QStringLiteral(R"({"button": "talkback", "hold_ms": 600000})"),
                        Url(E2eLab::APP_HOST, UNIT_PATH + QStringLiteral("/press"))}));
        QVERIFY(curl.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return Unit().value(QStringLiteral("talkback")).toBool(); },
                                TIMEOUT_MS));
        curl.kill();
        curl.waitForFinished();
        // Well before the ten minutes asked for.
        QVERIFY(QTest::qWaitFor([&] { return !Unit().value(QStringLiteral("talkback")).toBool(); },
                                TIMEOUT_MS));
        QCOMPARE(Curl(E2eLab::APP_HOST, QStringLiteral("POST"), UNIT_PATH + QStringLiteral("/release"),
                      R"({"button": "talkback"})")
                     .Code,
                 200);
    }

    void tokensFromAnotherHost_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("code");
        QTest::newRow("no token") << "GET" << QStringLiteral("/api/v1/units") << "" << 401;
        QTest::newRow("unknown token") << "GET" << QStringLiteral("/api/v1/units") << "nonsense" << 401;
        QTest::newRow("view reads") << "GET" << QStringLiteral("/api/v1/units") << "view" << 200;
        QTest::newRow("view changes") << "PATCH" << UNIT_PATH << "view" << 403;
        QTest::newRow("view presses") << "POST" << UNIT_PATH + QStringLiteral("/press") << "view" << 403;
        QTest::newRow("no token changes") << "PATCH" << UNIT_PATH << "" << 401;
        QTest::newRow("operate changes") << "PATCH" << UNIT_PATH << "operate" << 200;
        QTest::newRow("metrics need one") << "GET" << QStringLiteral("/metrics") << "" << 401;
    }

    void tokensFromAnotherHost() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, token);
        QFETCH(int, code);
        const QString secret = token == QLatin1String("view")      ? m_viewToken
                               : token == QLatin1String("operate") ? m_operateToken
                                                                   : token;
        const QByteArray body = method == QLatin1String("GET") ? QByteArray()
                                : path.endsWith(QLatin1String("press"))
                                    ? QByteArray(R"({"button": "talkback"})")
                                    : QByteArray(R"({"cue-pot-limited": true})");
        QCOMPARE(Curl(REMOTE_HOST, method, path, body, secret).Code, code);
    }

    // The token's name is the change's source; a WebSocket from another host
    // gets in with a token in its first message.
    void remoteChangeCarriesTheTokenName() {
        Events local;
        local.Start(E2eLab::APP_HOST, {QStringLiteral("--until"), QStringLiteral("\"detail\":\"desk\"")});
        QVERIFY(local.Heard("\"type\":\"snapshot\""));
        Events remote;
        remote.Start(REMOTE_HOST, {QStringLiteral("--auth"), m_operateToken, QStringLiteral("--until"),
                                   QStringLiteral("\"detail\":\"desk\"")});
        QVERIFY2(remote.Heard("\"type\":\"snapshot\""), remote.out.constData());
        QCOMPARE(Curl(REMOTE_HOST, QStringLiteral("PATCH"), UNIT_PATH, R"({"manual-input": true})",
                      m_operateToken)
                     .Code,
                 200);
        QVERIFY2(local.Heard("\"detail\":\"desk\""), local.out.constData());
        QVERIFY2(remote.Heard("\"detail\":\"desk\""), remote.out.constData());
        QVERIFY(!local.out.contains(m_operateToken.toLatin1()));
    }

    void webSocketDoors_data() {
        QTest::addColumn<int>("host");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("outcome");
        QTest::newRow("origin of another site")
            << E2eLab::APP_HOST << QStringList{QStringLiteral("--origin"), QStringLiteral("http://evil.example")}
            << QByteArray("refused 403");
        QTest::newRow("origin of another port")
            << E2eLab::APP_HOST
            << QStringList{QStringLiteral("--origin"), QStringLiteral("http://127.0.0.1:9999")}
            << QByteArray("refused 403");
        QTest::newRow("own origin")
            << E2eLab::APP_HOST
            << QStringList{QStringLiteral("--origin"), QStringLiteral("http://127.0.0.1:8611")}
            << QByteArray("\"type\":\"snapshot\"");
        QTest::newRow("unknown bearer") << REMOTE_HOST
                                        << QStringList{QStringLiteral("--bearer"), QStringLiteral("nonsense")}
                                        << QByteArray("refused 401");
        QTest::newRow("unknown token in the first message")
            << REMOTE_HOST << QStringList{QStringLiteral("--auth"), QStringLiteral("nonsense")}
            << QByteArray("closed 1008");
    }

    void webSocketDoors() {
        QFETCH(int, host);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, outcome);
        Events events;
        events.Start(host, arguments + QStringList{QStringLiteral("--until"), QStringLiteral("snapshot")});
        QVERIFY2(events.Heard(outcome), events.out.constData());
        if (!outcome.contains("snapshot")) QVERIFY(!events.out.contains("snapshot"));
    }

    // A burst of changes from one client: more than 50 a second are refused.
    void burstOfChangesRefused() {
        QStringList arguments{QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-Z"),
                              QStringLiteral("--parallel-max"), QStringLiteral("100"),
                              QStringLiteral("-o"), QStringLiteral("/dev/null"),
                              QStringLiteral("-w"), QStringLiteral("%{http_code}\n"),
                              QStringLiteral("-X"), QStringLiteral("PATCH"),
                              QStringLiteral("--data-binary"), QStringLiteral(R"({"gain_db": 3})")};
        for (int i = 0; i < 100; ++i) arguments << Url(E2eLab::APP_HOST, UNIT_PATH);
        QProcess curl;
        curl.start(E2eLab::ExecProgram(), E2eLab::ExecArguments(E2eLab::APP_HOST, arguments));
        QVERIFY(curl.waitForFinished(60000));
        const QByteArray codes = curl.readAllStandardOutput();
        QVERIFY2(codes.count("429") > 0, codes.constData());
        QVERIFY2(codes.count("200") > 0, codes.constData());
    }

    // A connection that sends nothing is closed by the server.
    void idleConnectionClosed() {
        QProcess idle;
        idle.start(E2eLab::ExecProgram(),
                   E2eLab::ExecArguments(
                       E2eLab::APP_HOST,
                       {QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                        QStringLiteral("import socket\n"
                                       "s = socket.create_connection(('127.0.0.1', 8611))\n"
                                       "s.settimeout(90)\n"
                                       "print('closed' if s.recv(1) == b'' else 'data')\n")}));
        QVERIFY(idle.waitForFinished(120000));
        QCOMPARE(idle.readAllStandardOutput().trimmed(), QByteArray("closed"));
    }

    // A second serve cannot have the port and says so with exit 5.
    void portTakenEndsServe() {
        const auto second = RunKelmctl({QStringLiteral("serve"), QStringLiteral("--http-port"), PORT});
        QCOMPARE(second.Exit, 5);
        QVERIFY2(second.Err.contains("HTTP port 8611 cannot be used"), second.Err.constData());
    }

private:
    QString AddToken(const QString& name, const QString& role) {
        const auto added = RunKelmctl(
            {QStringLiteral("token"), QStringLiteral("add"), name, QStringLiteral("--role"), role});
        if (added.Exit != 0 || added.Out.count('\n') != 1) return {};
        return QString::fromLatin1(added.Out.trimmed());
    }

    QTemporaryDir m_config;
    std::unique_ptr<E2eSimProcess> m_sim;
    QProcess m_serve;
    QString m_viewToken;
    QString m_operateToken;
};

int main(int argc, char* argv[]) { return RunE2eTests<tst_ApiEndToEnd>(argc, argv); }

#include "tst_ApiEndToEnd.moc"
