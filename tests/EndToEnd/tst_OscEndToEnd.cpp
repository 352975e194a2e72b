// The OSC service of `kelmctl serve` driven by liblo's own tools, as a
// control surface would: oscsend changes a simulated unit, oscdump hears
// the feedback of a subscription. From another lab host, a surface (the
// lab's osc-client.py) tries the doors: a client list of host names, the
// answer to one bundle, the subscription caps and their expiry, and a burst
// of gain messages against the service running in this process.

#include <QElapsedTimer>
#include <mutex>
#include <QNetworkDatagram>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include "E2eKelmctl.h"
#include "E2eModelGraph.h"
#include "Services/GainDecibels.h"
#include "ModelImpl/EnumDiscovery.h"
#include "Platform/DnssdBackendChoice.h"
#include "Platform/PackageVersion.h"
#include "Platform/SettingsStore.h"
#include "Services/Engine.h"
#include "Services/UnitDirectory.h"
#include "Services/UnitRegistry.h"
#include "Services/OscMessage.h"
#include "Services/OscService.h"
#include "support/MemorySettingsStore.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"

using namespace KelmControl;
using namespace KelmControl::Tests;

namespace {

constexpr int SIM_HOST = 2;
// Another computer on the LAN, with a control surface.
constexpr int SURFACE_HOST = 3;
constexpr int TIMEOUT_MS = 15000;
const QString OSC_PORT = QStringLiteral("9000");
const QString FEEDBACK_PORT = QStringLiteral("9100");
// `serve` on the LAN, and the service in this process.
const QString LAN_OSC_PORT = QStringLiteral("9001");
constexpr quint16 IN_PROCESS_PORT = 9002;
constexpr int SUBSCRIPTION_SECONDS = 3;
constexpr int BURST = 200000;

QString AddressA() { return E2eLab::HostAddress(SIM_HOST); }
QString AppAddress() { return E2eLab::HostAddress(E2eLab::APP_HOST); }
QString SurfaceAddress() { return E2eLab::HostAddress(SURFACE_HOST); }

QString OscClient() {
    return qEnvironmentVariable("KELM_SOURCE_DIR") + QStringLiteral("/tests/EndToEnd/lab/osc-client.py");
}

// The surface's program run to its end in its host; its output.
QByteArray RunSurface(const QStringList& arguments) {
    QProcess surface;
    surface.start(E2eLab::ExecProgram(),
                  E2eLab::ExecArguments(SURFACE_HOST,
                                        QStringList{QStringLiteral("/usr/bin/python3"), OscClient()} +
                                            arguments));
    if (!surface.waitForFinished(120000)) {
        surface.kill();
        surface.waitForFinished();
        return "the surface did not end";
    }
    return surface.readAllStandardOutput() + surface.readAllStandardError();
}

// The lines of the surface's output that hold `text` (at their start with `atStart`).
int Count(const QByteArray& output, const QByteArray& text, bool atStart = false) {
    int count = 0;
    for (const QByteArray& line : output.split('\n')) {
        if (atStart ? line.startsWith(text) : line.contains(text)) ++count;
    }
    return count;
}

// `kelmctl serve` on the LAN with the given settings, in a settings file of
// its own.
struct LanServe {
    QTemporaryDir config;
    QProcess process;
    QByteArray err;

    bool Start(const std::map<QString, QString>& settings) {
        {
            Platform::QSettingsStore store(config.filePath(
                QStringLiteral("%1/%1.conf").arg(QLatin1String(Platform::PackageVersion::DisplayName))));
            for (const auto& [key, value] : settings) store.Set(key, value);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        process.setProcessEnvironment(environment);
        process.start(E2eLab::ExecProgram(),
                      E2eLab::ExecArguments(
                          E2eLab::APP_HOST,
                          KelmctlCommand({QStringLiteral("serve"), QStringLiteral("--osc-port"),
                                          LAN_OSC_PORT, QStringLiteral("--osc-allow-lan"),
                                          QStringLiteral("--verbose")})));
        return process.waitForStarted() && WaitForErr("OSC on") && QTest::qWaitFor(
            [&] { return ListLocally().contains("Booth_A"); }, TIMEOUT_MS);
    }
    // /kelm/list from this computer.
    static QByteArray ListLocally() {
        QProcess ask;
        ask.start(E2eLab::ExecProgram(),
                  E2eLab::ExecArguments(E2eLab::APP_HOST,
                                        {QStringLiteral("/usr/bin/python3"), OscClient(),
                                         QStringLiteral("ask"), QStringLiteral("127.0.0.1"),
                                         LAN_OSC_PORT, QStringLiteral("1"), QStringLiteral("1"),
                                         QStringLiteral("/kelm/list")}));
        ask.waitForFinished(TIMEOUT_MS);
        return ask.readAllStandardOutput();
    }
    bool WaitForErr(const QByteArray& text) {
        return QTest::qWaitFor(
            [&] {
                err += process.readAllStandardError();
                return err.contains(text);
            },
            TIMEOUT_MS);
    }
    ~LanServe() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(TIMEOUT_MS)) process.kill();
        process.waitForFinished();
    }
};

// Takes the path, the type letters and the values, in the order oscsend expects. True means just
// that the message was sent: UDP reports no delivery, so callers check the unit's log or the
// feedback. A program that cannot start or does not end in time gives false.
bool OscSend(const QStringList& arguments) {
    QProcess send;
    send.start(
        E2eLab::ExecProgram(),
        E2eLab::ExecArguments(E2eLab::APP_HOST, QStringList{QStringLiteral("oscsend"),
                                                            QStringLiteral("127.0.0.1"), OSC_PORT} +
                                                    arguments));
    return send.waitForFinished(TIMEOUT_MS) && send.exitCode() == 0;
}

}  // namespace

class tst_OscEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        if (QStandardPaths::findExecutable(QStringLiteral("oscsend")).isEmpty()) {
            QFAIL("oscsend and oscdump (liblo-tools) are not installed: run scripts/setup");
        }
        m_sim = std::make_unique<E2eSimProcess>();
        QVERIFY2(m_sim->Start(SIM_HOST, {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                                         QStringLiteral("--unit"),
                                         QStringLiteral("A@%1,instance=Booth A").arg(AddressA())}),
                 qPrintable(m_sim->Errors()));
        m_serve.start(
            E2eLab::ExecProgram(),
            E2eLab::ExecArguments(
                E2eLab::APP_HOST,
                KelmctlCommand({QStringLiteral("serve"), QStringLiteral("--osc-port"), OSC_PORT,
                                QStringLiteral("--verbose")})));
        QVERIFY(m_serve.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return m_serve.readAllStandardError().contains("OSC on"); },
                                TIMEOUT_MS));
        m_dump.start(
            E2eLab::ExecProgram(),
            E2eLab::ExecArguments(E2eLab::APP_HOST, {QStringLiteral("oscdump"),
                                                     QStringLiteral("-L"), FEEDBACK_PORT}));
        QVERIFY(m_dump.waitForStarted());
    }

    void cleanupTestCase() {
        m_dump.kill();
        m_dump.waitForFinished();
        if (m_serve.state() != QProcess::NotRunning) {
            m_serve.terminate();
            QVERIFY(m_serve.waitForFinished(TIMEOUT_MS));
            // Ended by SIGTERM, after letting go of what its clients held.
            QCOMPARE(m_serve.exitCode(), 128 + 15);
        }
        m_sim.reset();
    }

    // A subscription, then changes from oscsend: the unit receives them and
    // the subscriber hears the unit's new state.
    void oscsendChangesUnitAndSubscriberHearsIt() {
        // The port is passed as an argument because oscsend and oscdump are separate processes:
        // feedback sent to the sender's own port would not reach the listener.
        QVERIFY(OscSend({QStringLiteral("/kelm/subscribe"), QStringLiteral("i"), FEEDBACK_PORT}));
        QByteArray dump;
        // Output is collected across calls and searched from the start, so a line that arrived
        // during an earlier wait is still found.
        const auto heard = [&](const QByteArray& line) {
            return QTest::qWaitFor(
                [&] {
                    dump += m_dump.readAllStandardOutput();
                    return dump.contains(line);
                },
                TIMEOUT_MS);
        };
        // The three strings are the id, the name and the form used in paths, where the space of
        // "Booth A" has become an underscore.
        QVERIFY2(heard("/kelm/found sss \"10.77.0.12:41161\" \"Booth A\" \"Booth_A\""),
                 dump.constData());
        QVERIFY2(heard("/kelm/Booth_A/alive i 1"), dump.constData());

        QVERIFY(OscSend(
            {QStringLiteral("/kelm/Booth_A/gain_db"), QStringLiteral("f"), QStringLiteral("-6")}));
        QVERIFY(m_sim->WaitForPacket(
            [](const QJsonObject& p) {
                return p.value("command").toString() == "SetControl" &&
                       p.value("inputGain").toInt() == Services::RawFromGainDb(-6);
            },
            TIMEOUT_MS));
        QVERIFY2(heard("/kelm/Booth_A/gain_db f -6.0"), dump.constData());

        // The unit is addressed by its id this time, while the feedback still comes under its
        // name.
        QVERIFY(OscSend({QStringLiteral("/kelm/10.77.0.12:41161/talkback"), QStringLiteral("i"),
                         QStringLiteral("1")}));
        QVERIFY(m_sim->WaitForPacket(
            [](const QJsonObject& p) {
                return p.value("command").toString() == "SetControl" &&
                       p.value("talkbackState").toBool();
            },
            TIMEOUT_MS));
        QVERIFY2(heard("/kelm/Booth_A/talkback i 1"), dump.constData());

        // A change made on the unit itself reaches the subscriber too.
        QVERIFY(m_sim->Control(QStringLiteral("set A talkback-mode cough")));
        QVERIFY2(heard("/kelm/Booth_A/talkback_mode s \"cough\""), dump.constData());
    }

    // A bad message is answered at its sender with /kelm/error; the unit gets nothing.
    void badMessageIsAnswered() {
        QUdpSocket client;
        // Port 0 lets the system pick a free one. The socket is bound before sending, so the
        // answer has a place to arrive.
        QVERIFY(client.bind(QHostAddress::LocalHost, 0));
        // The test before this one left control packets in the log, and the check at the end
        // expects none.
        m_sim->ClearPackets();
        const Services::OscMessage bad{
            QStringLiteral("/kelm/Booth_A/input"), "s", {QStringLiteral("usb")}};
        client.writeDatagram(bad.Encode(), QHostAddress::LocalHost, OSC_PORT.toUShort());
        QVERIFY(QTest::qWaitFor([&] { return client.hasPendingDatagrams(); }, TIMEOUT_MS));
        const auto decoded = Services::OscMessage::Decode(client.receiveDatagram().data());
        // Decoding gives one of several alternatives. std::get throws if the answer is not a list
        // of messages, which fails the test.
        const auto& messages = std::get<std::vector<Services::OscMessage>>(decoded);
        QCOMPARE(messages.front().Path, QStringLiteral("/kelm/error"));
        QVERIFY(
            messages.front().Arguments[0].toString().contains(QStringLiteral("line|mic|phantom")));
        // Absence cannot be waited for, so the unit gets a short time in which a wrong packet
        // would show up.
        QTest::qWait(300);
        QVERIFY(m_sim->PacketsOf(QStringLiteral("A"), QStringLiteral("SetControl")).isEmpty());
    }

    // A list of host names only: nobody from the LAN is served, and serve
    // says why; this computer still is.
    void hostNamesAdmitNobodyFromTheLan() {
        LanServe serve;
        QVERIFY(serve.Start({{QStringLiteral("oscAllowedClients"), QStringLiteral("studio-pc")}}));
        QVERIFY2(serve.WaitForErr("accepts no other computer"), serve.err.constData());
        QVERIFY2(serve.err.contains("studio-pc"), serve.err.constData());
        const QByteArray local = LanServe::ListLocally();
        QVERIFY2(local.contains("/kelm/list/end"), local.constData());
        const QByteArray fromLan = RunSurface({QStringLiteral("ask"), AppAddress(), LAN_OSC_PORT,
                                               QStringLiteral("2"), QStringLiteral("1"),
                                               QStringLiteral("/kelm/list")});
        QVERIFY2(!fromLan.contains("datagram"), fromLan.constData());
    }

    // A listed surface on the LAN: one bundle of gets gets one state and one
    // error; a bundle of subscribes registers four ports; values as f and T,
    // patterns; subscriptions expire, the configured target keeps hearing.
    void listedSurfaceOnTheLan() {
        LanServe serve;
        QVERIFY(serve.Start({{QStringLiteral("oscAllowedClients"), SurfaceAddress()},
                             {QStringLiteral("oscSubscriptionSeconds"),
                              QString::number(SUBSCRIPTION_SECONDS)},
                             {QStringLiteral("oscFeedbackTarget"),
                              SurfaceAddress() + QStringLiteral(":9300")}}));
        QVERIFY2(!serve.err.contains("accepts no other computer"), serve.err.constData());

        // 1,000 gets in one bundle: the state once, one error for the rest.
        const QByteArray answer = RunSurface({QStringLiteral("ask"), AppAddress(), LAN_OSC_PORT,
                                              QStringLiteral("4"), QStringLiteral("1000"),
                                              QStringLiteral("/kelm/Booth_A/get")});
        QVERIFY2(Count(answer, "datagram ", true) == 2, answer.constData());
        QCOMPARE(Count(answer, "/kelm/Booth_A/alive i 1"), 1);
        QCOMPARE(Count(answer, "/kelm/error"), 1);

        // The configured target and eight subscriptions from one address.
        QProcess target;
        target.start(E2eLab::ExecProgram(),
                     E2eLab::ExecArguments(SURFACE_HOST, {QStringLiteral("/usr/bin/python3"),
                                                          OscClient(), QStringLiteral("listen"),
                                                          QStringLiteral("60"),
                                                          QStringLiteral("9300")}));
        QVERIFY(target.waitForStarted());
        QByteArray targetHeard;
        const auto targetHears = [&](const QByteArray& line) {
            return QTest::qWaitFor(
                [&] {
                    targetHeard += target.readAllStandardOutput();
                    return targetHeard.contains(line);
                },
                TIMEOUT_MS);
        };
        QVERIFY(targetHears("listening"));
        QProcess subscriber;
        subscriber.start(E2eLab::ExecProgram(),
                         E2eLab::ExecArguments(
                             SURFACE_HOST,
                             {QStringLiteral("/usr/bin/python3"), OscClient(),
                              QStringLiteral("subscribe"), AppAddress(), LAN_OSC_PORT,
                              QStringLiteral("50"), QStringLiteral("8"), QStringLiteral("9301")}));
        QVERIFY(subscriber.waitForStarted());
        QByteArray heard;
        const auto subscriberHears = [&](const QByteArray& line) {
            return QTest::qWaitFor(
                [&] {
                    heard += subscriber.readAllStandardOutput();
                    return heard.contains(line);
                },
                TIMEOUT_MS);
        };
        QVERIFY2(subscriberHears("/kelm/error s at most 4 subscriptions"), heard.constData());
        QVERIFY2(subscriberHears("/kelm/Booth_A/alive i 1"), heard.constData());
        QTest::qWait(500);
        heard += subscriber.readAllStandardOutput();
        QCOMPARE(Count(heard, "/kelm/subscribed"), 4);

        // f and T values, and a pattern in both parts.
        m_sim->ClearPackets();
        QVERIFY(RunSurface({QStringLiteral("ask"), AppAddress(), LAN_OSC_PORT, QStringLiteral("3"),
                            QStringLiteral("1"), QStringLiteral("/kelm/Booth_?/{talkback,program}"),
                            QStringLiteral("f"), QStringLiteral("1.0")})
                    .contains("/kelm/Booth_A/talkback i 1"));
        QVERIFY(m_sim->WaitForPacket(
            [](const QJsonObject& p) {
                return p.value("command").toString() == "SetControl" &&
                       p.value("talkbackState").toBool() && p.value("programState").toBool();
            },
            TIMEOUT_MS));
        QVERIFY(OscSendFrom(SURFACE_HOST, {QStringLiteral("/kelm/*/talkback"), QStringLiteral("F")}));
        QVERIFY(OscSendFrom(SURFACE_HOST, {QStringLiteral("/kelm/Booth_A/program"), QStringLiteral("F")}));
        QVERIFY(m_sim->WaitForPacket(
            [](const QJsonObject& p) {
                return p.value("command").toString() == "SetControl" &&
                       !p.value("talkbackState").toBool() && !p.value("programState").toBool();
            },
            TIMEOUT_MS));
        QVERIFY2(targetHears("/kelm/Booth_A/program i 0"), targetHeard.constData());

        // Not renewed: the subscriptions end, the target still hears.
        QTest::qWait((SUBSCRIPTION_SECONDS + 2) * 1000);
        heard += subscriber.readAllStandardOutput();
        const qsizetype before = heard.size();
        QVERIFY(m_sim->Control(QStringLiteral("set A talkback-mode latching")));
        QVERIFY2(targetHears("/kelm/Booth_A/talkback_mode s latching"), targetHeard.constData());
        QTest::qWait(500);
        heard += subscriber.readAllStandardOutput();
        QVERIFY2(!heard.mid(before).contains("talkback_mode"), heard.mid(before).constData());
        subscriber.kill();
        subscriber.waitForFinished();
        target.kill();
        target.waitForFinished();
    }

    // Serving the LAN, OSC is announced as _osc._udp for surfaces that
    // browse, at its port and this host's address.
    void advertisedWhileServingTheLan() {
        LanServe serve;
        QVERIFY(serve.Start({{QStringLiteral("oscAllowedClients"), SurfaceAddress()}}));
        Platform::SetDnssdBackend(E2eLab::BackendIsDaemon() ? Platform::DnssdBackend::Daemon
                                                            : Platform::DnssdBackend::Embedded);
        using ModelImpl::EnumDiscovery;
        auto watcher = Platform::CreateDeviceWatcher(
            QStringLiteral("System.Devices.Dnssd.Domain:=\"local\" AND "
                           "System.Devices.Dnssd.ServiceName:=\"_osc._udp\""),
            {EnumDiscovery::INSTANCENAME_PROPERTY, EnumDiscovery::PORTNUMBER_PROPERTY,
             EnumDiscovery::IPADDRESS_PROPERTY},
            Platform::DeviceInformationKind::AssociationEndpointService);
        std::mutex lock;
        QList<Platform::DevicePropertySet> found;
        watcher->Added().Subscribe([&](void*, const Platform::DeviceInformation& info) {
            std::lock_guard guard(lock);
            found << info.Properties;
        });
        watcher->Start();
        const auto announced = [&] {
            std::lock_guard guard(lock);
            for (const auto& properties : found) {
                if (properties.value(EnumDiscovery::INSTANCENAME_PROPERTY)
                        .toString()
                        .startsWith(QStringLiteral("KelmControl OSC on ")) &&
                    properties.value(EnumDiscovery::PORTNUMBER_PROPERTY).toInt() ==
                        LAN_OSC_PORT.toInt()) {
                    return true;
                }
            }
            return false;
        };
        QVERIFY(QTest::qWaitFor(announced, TIMEOUT_MS));
        watcher->Stop();
    }

    // 200,000 gain messages from the LAN against the service on this
    // process's event loop: the loop keeps running, and the last value is
    // the one the unit ends on.
    void burstEndsOnTheLastValue() {
        Common::Settings::UseStore(std::make_shared<Testing::MemorySettingsStore>());
        Platform::SetDnssdBackend(E2eLab::BackendIsDaemon() ? Platform::DnssdBackend::Daemon
                                                            : Platform::DnssdBackend::Embedded);
        Services::Engine engine(Services::EngineSettings{
            [] {
                return Model::MulticastSettings{Common::Settings::MulticastIp(),
                                                Common::Settings::MulticastPort(), {}};
            },
            {}});
        QCoro::waitFor(engine.Start());
        Services::OscService& service = engine.Osc();
        Services::OscSettings settings;
        settings.Port = IN_PROCESS_PORT;
        settings.AllowLan = true;
        settings.AllowedClients = {SurfaceAddress()};
        QCOMPARE(service.Start(settings), std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return engine.Directory().Find(QStringLiteral("Booth A")).Unit != nullptr; },
                                TIMEOUT_MS));
        m_sim->ClearPackets();

        int ticks = 0;
        qint64 longestGap = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            longestGap = std::max(longestGap, sinceTick.restart());
        });
        QProcess burst;
        burst.start(E2eLab::ExecProgram(),
                    E2eLab::ExecArguments(SURFACE_HOST,
                                          {QStringLiteral("/usr/bin/python3"), OscClient(),
                                           QStringLiteral("burst"), AppAddress(),
                                           QString::number(IN_PROCESS_PORT),
                                           QStringLiteral("/kelm/Booth_A/gain_db"),
                                           QString::number(BURST), QStringLiteral("7.5")}));
        QVERIFY(burst.waitForStarted());
        sinceTick.start();
        ticker.start();
        QVERIFY(QTest::qWaitFor([&] { return burst.state() == QProcess::NotRunning; }, 120000));
        ticker.stop();
        const QByteArray took = burst.readAllStandardOutput().trimmed();
        const int raw = Services::RawFromGainDb(7.5);
        const bool landed = m_sim->WaitForPacket(
            [raw](const QJsonObject& p) {
                return p.value("command").toString() == "SetControl" &&
                       p.value("inputGain").toInt() == raw;
            },
            TIMEOUT_MS);
        const auto sent = m_sim->PacketsOf(QStringLiteral("A"), QStringLiteral("SetControl"));
        QVERIFY2(landed, qPrintable(QStringLiteral("sent in %1 s; %2 control packets, the last with gain %3")
                                        .arg(QString::fromLatin1(took))
                                        .arg(sent.size())
                                        .arg(sent.isEmpty() ? -1 : sent.last().value("inputGain").toInt())));
        // Nothing older follows it.
        QTest::qWait(2500);
        const auto packets = m_sim->PacketsOf(QStringLiteral("A"), QStringLiteral("SetControl"));
        QVERIFY(!packets.isEmpty());
        QCOMPARE(packets.last().value("inputGain").toInt(), raw);
        qInfo("%d messages sent in %s s; %lld control packets; the loop ran %d times, the "
              "longest gap %lld ms",
              BURST, took.constData(), static_cast<long long>(packets.size()), ticks,
              static_cast<long long>(longestGap));
        // A loop that froze (as it once did for 47 s) runs a handful of times at most.
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        service.Stop();
        QCoro::waitFor(engine.Stop());
    }

private:
    static bool OscSendFrom(int host, const QStringList& arguments) {
        QProcess send;
        send.start(E2eLab::ExecProgram(),
                   E2eLab::ExecArguments(host, QStringList{QStringLiteral("oscsend"), AppAddress(),
                                                           LAN_OSC_PORT} +
                                                   arguments));
        return send.waitForFinished(TIMEOUT_MS) && send.exitCode() == 0;
    }

    std::unique_ptr<E2eSimProcess> m_sim;
    QProcess m_serve;
    QProcess m_dump;
};

int main(int argc, char* argv[]) { return RunE2eTests<tst_OscEndToEnd>(argc, argv); }

#include "tst_OscEndToEnd.moc"
