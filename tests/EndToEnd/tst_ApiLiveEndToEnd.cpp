// The API's live side, served in this process so that its heartbeat can be
// short: meter levels for the clients that asked (at most ten a second per
// unit), liveness changes, units found and lost, the heartbeat, a preset
// applied with a result per unit, the metrics of resends and dropped
// datagrams, and the DNS-SD announcement seen from another lab host only
// while the LAN is served. The clients are not the project's: curl,
// python3-websockets and a multicast DNS browse in Python.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>
#include <chrono>
#include <map>
#include <memory>

#include "Common/Settings.h"
#include "E2eApiClients.h"
#include "E2eKelmctl.h"
#include "E2eModelGraph.h"
#include "Platform/DnssdBackendChoice.h"
#include "Services/ApiService.h"
#include "Services/Engine.h"
#include "Services/PresetStore.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"
#include "support/MemorySettingsStore.h"

using namespace KelmControl;
using namespace KelmControl::Tests;
using namespace std::chrono_literals;
using E2eApi::Curl;
using E2eApi::Events;

namespace {

constexpr int SIM_HOST = 2;
// Another computer on the LAN: a tablet that browses, a stray sender.
constexpr int REMOTE_HOST = 3;
constexpr int TIMEOUT_MS = 15000;
constexpr quint16 PORT = 8611;
constexpr auto HEARTBEAT = 300ms;
const QString BASE = QStringLiteral("http://127.0.0.1:8611");
const QString EVENTS_URL = QStringLiteral("ws://127.0.0.1:8611/api/v1/events");

QString IdOf(const QString& address) { return address + QStringLiteral(":41161"); }
QString IdA() { return IdOf(E2eLab::HostAddress(SIM_HOST)); }
QString IdB() { return IdOf(E2eLab::ExtraAddress(1)); }
QString PathOf(const QString& id) {
    return QStringLiteral("/api/v1/units/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

E2eApi::Answer Get(const QString& path) {
    return Curl(E2eLab::APP_HOST, BASE, QStringLiteral("GET"), path);
}

bool Alive(const QString& id) {
    return Get(PathOf(id)).Object().value(QStringLiteral("alive")).toBool();
}

// A counter's value in the metrics text; -1 when it is not there.
qint64 Metric(const QByteArray& text, const QByteArray& name) {
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(name + ' ')) return line.mid(name.size() + 1).trimmed().toLongLong();
    }
    return -1;
}

// What a browse from `host` heard of a service type, instance by instance.
QList<QJsonObject> Browse(int host, const QString& type, double seconds) {
    QProcess browse;
    browse.start(E2eLab::ExecProgram(),
                 E2eLab::ExecArguments(host, {QStringLiteral("/usr/bin/python3"),
                                              E2eApi::LabScript(QStringLiteral("mdns-browse.py")),
                                              type, QStringLiteral("--seconds"),
                                              QString::number(seconds)}));
    if (!E2eApi::Finish(browse, 60000)) return {};
    return JsonLines(browse.readAllStandardOutput());
}

// Ours among what was heard (another lab host may announce its own).
QList<QJsonObject> Ours(const QList<QJsonObject>& heard) {
    QList<QJsonObject> ours;
    for (const QJsonObject& instance : heard) {
        if (instance.value(QStringLiteral("port")).toInt() == PORT &&
            instance.value(QStringLiteral("address")).toString() ==
                E2eLab::HostAddress(E2eLab::APP_HOST)) {
            ours << instance;
        }
    }
    return ours;
}

}  // namespace

class tst_ApiLiveEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        if (!E2eApi::ApiClientsInstalled()) QFAIL("curl and python3-websockets are not installed: run scripts/setup");
        QVERIFY(m_data.isValid());
        // The presets are kept here.
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        Common::Settings::UseStore(std::make_shared<Testing::MemorySettingsStore>());
        Platform::SetDnssdBackend(E2eLab::BackendIsDaemon() ? Platform::DnssdBackend::Daemon
                                                            : Platform::DnssdBackend::Embedded);
        const QString folder = Services::PresetStore::DefaultFolder();
        QVERIFY(QDir().mkpath(folder));
        QFile preset(folder + QStringLiteral("/interview.json"));
        QVERIFY(preset.open(QIODevice::WriteOnly));
        preset.write(R"({"format":"kelm-preset","version":2,)"
                     R"("settings":{"talkback_mode":"latching","program_mutes_talkback":true}})");
        preset.close();
        QVERIFY(E2eLab::AddAddress(SIM_HOST, E2eLab::ExtraAddress(1)));
        m_sim = std::make_unique<E2eSimProcess>();
        // Statuses at 50 a second: more meter levels than a client may be sent.
        QVERIFY2(m_sim->Start(SIM_HOST,
                              {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                               QStringLiteral("--interval"), QStringLiteral("20"),
                               QStringLiteral("--unit"),
                               QStringLiteral("A@%1,instance=Booth A").arg(E2eLab::HostAddress(SIM_HOST)),
                               QStringLiteral("--unit"),
                               QStringLiteral("B@%1,instance=Booth B").arg(E2eLab::ExtraAddress(1))}),
                 qPrintable(m_sim->Errors()));

        m_engine = std::make_unique<Services::Engine>(Services::EngineSettings{
            [] {
                return Model::MulticastSettings{Common::Settings::MulticastIp(),
                                                Common::Settings::MulticastPort(), {}};
            },
            {}});
        QCoro::waitFor(m_engine->Start());
        m_api = std::make_unique<Services::ApiService>(
            *m_engine, [] { return QList<Services::ApiToken>{}; }, m_data.filePath(QStringLiteral("log")));
        m_api->SetHeartbeatInterval(HEARTBEAT);
        m_api->SetConfirmTimeout(5s);
        QVERIFY(Serve(false));
        QVERIFY(QTest::qWaitFor([] { return Alive(IdA()) && Alive(IdB()); }, TIMEOUT_MS));
    }

    void cleanupTestCase() {
        m_api.reset();
        if (m_engine) QCoro::waitFor(m_engine->Stop());
        m_engine.reset();
        m_sim.reset();
    }

    // Beats at the interval set, after the snapshot, each with its time.
    void heartbeatAtItsInterval() {
        Events events;
        events.Start(E2eLab::APP_HOST, EVENTS_URL, {QStringLiteral("--seconds"), QStringLiteral("20")});
        QVERIFY2(events.Until([&] { return events.Of(QStringLiteral("heartbeat")).size() >= 3; }),
                 events.out.constData());
        const QList<QJsonObject> messages = JsonLines(events.out.mid(events.out.indexOf('\n') + 1));
        QCOMPARE(messages.first().value(QStringLiteral("type")).toString(), QStringLiteral("snapshot"));
        for (const QJsonObject& beat : events.Of(QStringLiteral("heartbeat"))) {
            QVERIFY(QDateTime::fromString(beat.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs)
                        .isValid());
        }
    }

    // Meter levels go to the client that subscribed, at most ten a second
    // per unit though the units report fifty; none to the one that did not.
    void metersForSubscribersOnly() {
        Events subscribed;
        Events plain;
        subscribed.Start(E2eLab::APP_HOST, EVENTS_URL,
                         {QStringLiteral("--meters"), QStringLiteral("--seconds"), QStringLiteral("3")});
        plain.Start(E2eLab::APP_HOST, EVENTS_URL, {QStringLiteral("--seconds"), QStringLiteral("3")});
        QVERIFY(E2eApi::Finish(subscribed.process, TIMEOUT_MS));
        // The whole life of the client bounds the time the service sent in.
        const double seconds = static_cast<double>(subscribed.running.elapsed()) / 1000.0;
        QVERIFY(E2eApi::Finish(plain.process, TIMEOUT_MS));
        subscribed.Read();
        plain.Read();
        QVERIFY2(subscribed.out.contains("\"type\":\"snapshot\""), subscribed.out.constData());
        for (const QString& id : {IdA(), IdB()}) {
            const auto meters = subscribed.Of(QStringLiteral("meter"), id);
            QVERIFY2(meters.size() >= 5, qPrintable(QString::number(meters.size())));
            // Ten a second with the timer's slack of 5 %, and one at each end.
            QVERIFY2(meters.size() <= seconds * 10.6 + 2,
                     qPrintable(QStringLiteral("%1 in %2 s").arg(meters.size()).arg(seconds)));
            for (const QJsonObject& meter : meters) {
                QVERIFY(meter.value(QStringLiteral("meter")).toInteger() > 0);
            }
        }
        QVERIFY(plain.out.contains("\"type\":\"snapshot\""));
        QCOMPARE(plain.Of(QStringLiteral("meter")).size(), 0);
    }

    // A unit that falls silent is told not alive, and alive once it speaks again.
    void aliveOnALivenessChange() {
        Events events;
        events.Start(E2eLab::APP_HOST, EVENTS_URL, {QStringLiteral("--seconds"), QStringLiteral("60")});
        QVERIFY(events.Heard("\"type\":\"snapshot\""));
        QVERIFY(m_sim->Control(QStringLiteral("silence B")));
        const auto told = [&](bool alive) {
            for (const QJsonObject& message : events.Of(QStringLiteral("alive"), IdB())) {
                if (message.value(QStringLiteral("alive")).toBool() == alive) return true;
            }
            return false;
        };
        QVERIFY2(events.Until([&] { return told(false); }, 30000), events.out.constData());
        QVERIFY(m_sim->Control(QStringLiteral("resume B")));
        QVERIFY2(events.Until([&] { return told(true); }, 30000), events.out.constData());
        // A stays alive all along.
        QVERIFY(events.Of(QStringLiteral("alive"), IdA()).isEmpty());
    }

    // A unit withdrawn from the network and silent is lost (its records
    // age out over a few discovery refreshes); back, it is found with its state.
    void lostAndFound() {
        Events events;
        events.Start(E2eLab::APP_HOST, EVENTS_URL, {QStringLiteral("--seconds"), QStringLiteral("150")});
        QVERIFY(events.Heard("\"type\":\"snapshot\""));
        QVERIFY(m_sim->Control(QStringLiteral("withdraw B")));
        QVERIFY(m_sim->Control(QStringLiteral("silence B")));
        QVERIFY2(events.Until([&] { return !events.Of(QStringLiteral("lost"), IdB()).isEmpty(); }, 90000),
                 events.out.constData());
        QCOMPARE(Get(PathOf(IdB())).Code, 404);
        QVERIFY(m_sim->Control(QStringLiteral("resume B")));
        QVERIFY(m_sim->Control(QStringLiteral("publish B")));
        const auto found = [&] {
            for (const QJsonObject& message : events.Of(QStringLiteral("found"))) {
                const QJsonObject unit = message.value(QStringLiteral("unit")).toObject();
                if (unit.value(QStringLiteral("id")).toString() == IdB()) return unit;
            }
            return QJsonObject();
        };
        QVERIFY2(events.Until([&] { return !found().isEmpty(); }, 30000), events.out.constData());
        QCOMPARE(found().value(QStringLiteral("name")).toString(), QStringLiteral("Booth B"));
        QVERIFY(events.Of(QStringLiteral("lost"), IdA()).isEmpty());
        QVERIFY(QTest::qWaitFor([] { return Alive(IdB()); }, TIMEOUT_MS));
    }

    // Applied to both units, one of which takes nothing: a result per unit,
    // and the preset's fields on the wire to both.
    void presetAppliedWithAResultPerUnit() {
        QVERIFY(QTest::qWaitFor([] { return Alive(IdA()) && Alive(IdB()); }, TIMEOUT_MS));
        const QJsonArray listed = QJsonDocument::fromJson(Get(QStringLiteral("/api/v1/presets")).Body).array();
        QVERIFY(listed.contains(QStringLiteral("interview")));

        QVERIFY(m_sim->Control(QStringLiteral("refuse-control B on")));
        m_sim->ClearPackets();
        const auto applied = Curl(E2eLab::APP_HOST, BASE, QStringLiteral("POST"),
                                  QStringLiteral("/api/v1/presets/interview/apply"),
                                  R"({"units": ["Booth A", "Booth B"]})");
        QVERIFY(m_sim->Control(QStringLiteral("refuse-control B off")));
        QCOMPARE(applied.Code, 200);
        const QJsonArray results = QJsonDocument::fromJson(applied.Body).array();
        std::map<QString, QString> byId;
        for (const QJsonValue& value : results) {
            byId[value[QStringLiteral("id")].toString()] = value[QStringLiteral("result")].toString();
        }
        QCOMPARE(byId.size(), std::size_t(2));
        QCOMPARE(byId[IdA()], QStringLiteral("applied"));
        QCOMPARE(byId[IdB()], QStringLiteral("not confirmed"));
        for (const QString& unit : {QStringLiteral("A"), QStringLiteral("B")}) {
            QVERIFY2(!m_sim->PacketsOf(unit, QStringLiteral("SetControl")).isEmpty(), qPrintable(unit));
            const QJsonObject sent = m_sim->PacketsOf(unit, QStringLiteral("SetControl")).first();
            QCOMPARE(sent.value(QStringLiteral("talkbackButtonMode")).toString(), QStringLiteral("Latching"));
            QVERIFY(sent.value(QStringLiteral("programMutesTb")).toBool());
        }
        const QJsonObject a = Get(PathOf(IdA())).Object();
        QCOMPARE(a.value(QStringLiteral("talkback_mode")).toString(), QStringLiteral("latching"));
    }

    void presetRefusedWithNothingSent_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("names");
        QTest::newRow("unknown preset") << "/api/v1/presets/nothing/apply"
                                        << QByteArray(R"({"units": ["Booth A"]})") << 404
                                        << QByteArray("nothing");
        QTest::newRow("one unit unknown") << "/api/v1/presets/interview/apply"
                                          << QByteArray(R"({"units": ["Booth A", "Nobody"]})") << 404
                                          << QByteArray("Nobody");
        QTest::newRow("no units") << "/api/v1/presets/interview/apply" << QByteArray(R"({"units": []})")
                                  << 400 << QByteArray("units");
        QTest::newRow("unknown field") << "/api/v1/presets/interview/apply"
                                       << QByteArray(R"({"units": ["Booth A"], "force": true})") << 400
                                       << QByteArray("force");
    }

    void presetRefusedWithNothingSent() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QByteArray, names);
        m_sim->ClearPackets();
        const auto answer = Curl(E2eLab::APP_HOST, BASE, QStringLiteral("POST"), path, body);
        QCOMPARE(answer.Code, code);
        QVERIFY2(answer.Body.contains(names), answer.Body.constData());
        // The keepalives go on; a change would have been sent at once.
        QTest::qWait(300);
        QVERIFY(m_sim->PacketsOf(QStringLiteral("A"), QStringLiteral("SetControl")).isEmpty());
    }

    // A change the unit ignores once is sent again; a datagram from a host
    // without a connection is dropped: both counted in /metrics.
    void metricsCountResendsAndDrops() {
        const QByteArray before = Get(QStringLiteral("/metrics")).Body;
        const qint64 resends = Metric(before, "kelm_resends_total");
        const qint64 dropped = Metric(before, "kelm_datagrams_dropped_total");
        QVERIFY2(resends >= 0 && dropped >= 0, before.constData());

        const bool limited = Get(PathOf(IdA())).Object().value(QStringLiteral("cue_pot_limited")).toBool();
        QVERIFY(m_sim->Control(QStringLiteral("ignore-control A 1")));
        QCOMPARE(Curl(E2eLab::APP_HOST, BASE, QStringLiteral("PATCH"), PathOf(IdA()),
                      limited ? R"({"cue_pot_limited": false})" : R"({"cue_pot_limited": true})")
                     .Code,
                 200);
        QProcess stray;
        stray.start(E2eLab::ExecProgram(),
                    E2eLab::ExecArguments(
                        REMOTE_HOST,
                        {QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                         QStringLiteral("import socket\n"
                                        "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                        "for _ in range(3): s.sendto(b'not a unit', ('%1', %2))\n")
                             .arg(E2eLab::HostAddress(E2eLab::APP_HOST), Common::Settings::MulticastPort())}));
        QVERIFY(E2eApi::Finish(stray, TIMEOUT_MS));
        QCOMPARE(stray.exitCode(), 0);
        QByteArray after;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         after = Get(QStringLiteral("/metrics")).Body;
                         return Metric(after, "kelm_datagrams_dropped_total") >= dropped + 3;
                     },
                     TIMEOUT_MS),
                 after.constData());
        QVERIFY2(Metric(after, "kelm_resends_total") >= resends + 1, after.constData());
    }

    // Announced to the LAN only while the API serves it: nothing while bound
    // to 127.0.0.1, the web page and the API once the LAN is allowed, and
    // gone again when it is no longer.
    void announcedOnlyWhileServingTheLan() {
        QVERIFY(Ours(Browse(REMOTE_HOST, QStringLiteral("_http._tcp"), 3)).isEmpty());
        QVERIFY(Ours(Browse(REMOTE_HOST, QStringLiteral("_kelmcontrol._tcp"), 1)).isEmpty());

        QVERIFY(Serve(true));
        const auto announced = [](const QString& type, const QString& text) {
            QList<QJsonObject> ours;
            // Probing takes a few seconds before anything is answered.
            for (int attempt = 0; attempt < 5 && ours.isEmpty(); ++attempt) {
                ours = Ours(Browse(REMOTE_HOST, type, 3));
            }
            return ours.size() == 1 &&
                   ours.first().value(QStringLiteral("txt")).toArray().contains(text);
        };
        QVERIFY(announced(QStringLiteral("_http._tcp"), QStringLiteral("path=/")));
        QVERIFY(announced(QStringLiteral("_kelmcontrol._tcp"), QStringLiteral("path=/api/v1")));
        // The page is where the announcement says.
        QProcess page;
        page.start(E2eLab::ExecProgram(),
                   E2eLab::ExecArguments(REMOTE_HOST,
                                         {QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-o"),
                                          QStringLiteral("/dev/null"), QStringLiteral("-w"),
                                          QStringLiteral("%{http_code}"),
                                          QStringLiteral("http://%1:%2/api/v1/units")
                                              .arg(E2eLab::HostAddress(E2eLab::APP_HOST))
                                              .arg(PORT)}));
        QVERIFY(E2eApi::Finish(page, TIMEOUT_MS));
        QCOMPARE(page.readAllStandardOutput(), QByteArray("401"));  // there, and asking for a token

        QVERIFY(Serve(false));
        QVERIFY(Ours(Browse(REMOTE_HOST, QStringLiteral("_http._tcp"), 3)).isEmpty());
        QVERIFY(Ours(Browse(REMOTE_HOST, QStringLiteral("_kelmcontrol._tcp"), 1)).isEmpty());
    }

private:
    // As the window applies the settings: stopped, then started again.
    bool Serve(bool lan) {
        Services::HttpSettings settings;
        settings.Enabled = true;
        settings.Port = PORT;
        settings.AllowLan = lan;
        m_api->Stop();
        return m_api->Start(settings);
    }

    QTemporaryDir m_data;
    std::unique_ptr<E2eSimProcess> m_sim;
    std::unique_ptr<Services::Engine> m_engine;
    std::unique_ptr<Services::ApiService> m_api;
};

int main(int argc, char* argv[]) { return RunE2eTests<tst_ApiLiveEndToEnd>(argc, argv); }

#include "tst_ApiLiveEndToEnd.moc"
