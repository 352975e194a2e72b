// kelmctl against simulated units over the lab's network: what it prints,
// how it ends, and the bytes the units receive.

#include <signal.h>

#include <QJsonArray>
#include <QTest>
#include <QUdpSocket>

#include "E2eKelmctl.h"
#include "E2eModelGraph.h"
#include "Services/GainDecibels.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"

using namespace KelmControl;
using namespace KelmControl::Tests;

namespace {

// The simulator is started on this host and AddressA() is derived from the same number, so the two
// have to stay in step.
constexpr int SIM_HOST = 2;
// An upper limit, not a fixed delay: the polling waits end as soon as their condition holds, so a
// larger value costs time only when a test fails.
constexpr int PACKET_TIMEOUT_MS = 10000;

QString AddressA() { return E2eLab::HostAddress(SIM_HOST); }
// An extra address has to be put on the simulator's host with AddAddress before a unit can use it.
// initTestCase does that ahead of starting the simulator.
QString AddressB() { return E2eLab::ExtraAddress(1); }
QString AppHost() { return E2eLab::HostAddress(E2eLab::APP_HOST); }

bool FromTool(const QJsonObject& p, const QString& unit, const QString& command) {
    return p.value(QLatin1String("unit")).toString() == unit &&
           p.value(QLatin1String("command")).toString() == command &&
           p.value(QLatin1String("sender")).toString().startsWith(AppHost() + u':');
}

// The simulator's log is read as the event loop runs: wait for the packet the
// tool sent last, then a little longer, so that a stray extra one shows too.
bool Logged(E2eSimProcess& sim, const QString& unit, const QString& field,
            const QJsonValue& value) {
    // The result is kept across the extra wait below, so the caller still learns whether the
    // expected packet came.
    const bool seen = sim.WaitForPacket(
        [&](const QJsonObject& p) {
            // QJsonValue compares type as well as value. A field missing from the packet is
            // undefined and does not equal false, so waiting for a released button needs a packet
            // that really carries the field.
            return FromTool(p, unit, QStringLiteral("SetControl")) && p.value(field) == value;
        },
        PACKET_TIMEOUT_MS);
    QTest::qWait(300);
    return seen;
}

// Gives two lowercase digits, padded with a zero: 5 becomes "05" and 200 becomes "c8". Without the
// padding a small value would shift the rest of an expected packet by one digit.
QString Hex(std::uint8_t byte) { return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')); }

}  // namespace

class tst_KelmctlEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A skip in initTestCase skips all the test functions, so none of them has to ask again
        // whether the lab can be used.
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        qInfo("DNS-SD back end: %s", qPrintable(E2eLab::Backend()));
        QVERIFY(E2eLab::AddAddress(SIM_HOST, AddressB()));
        m_sim = std::make_unique<E2eSimProcess>();
        // A gets no instance name and is listed under its own letter. B's name has a space in it,
        // which lets the tests cover both the listed form "Booth B" and the command-line form
        // "Booth_B".
        QVERIFY2(m_sim->Start(SIM_HOST, {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                                         QStringLiteral("--unit"),
                                         QStringLiteral("A@%1,firmware=2.10").arg(AddressA()),
                                         QStringLiteral("--unit"),
                                         QStringLiteral("B@%1,instance=Booth B").arg(AddressB())}),
                 qPrintable(m_sim->Errors()));
    }

    // Resetting an empty pointer does nothing, so this also holds when the simulator was never
    // created.
    void cleanupTestCase() { m_sim.reset(); }

    // Qt Test calls this before each test function and each data row. The packet counts below rely
    // on it, since they would otherwise include what earlier tests sent.
    void init() { m_sim->ClearPackets(); }

    void listJsonShowsEveryUnit() {
        const auto result = RunKelmctl({QStringLiteral("list"), QStringLiteral("--json"),
                                        QStringLiteral("--wait"), QStringLiteral("6")});
        QCOMPARE(result.Exit, 0);
        // Output that is not valid JSON gives an empty array, so the size check fails before
        // units[0] and units[1] are read.
        const QJsonArray units = QJsonDocument::fromJson(result.Out).array();
        QCOMPARE(units.size(), 2);
        // A is taken first and Booth B second, so the test also pins the order in which the tool
        // prints them.
        const QJsonObject a = units[0].toObject();
        const QJsonObject b = units[1].toObject();
        QCOMPARE(a.value("name").toString(), QStringLiteral("A"));
        QCOMPARE(a.value("id").toString(), UnitId(AddressA()));
        // The simulator was given 2.10. The text must keep its last zero, which a version handled
        // as a decimal number would lose.
        QCOMPARE(a.value("firmware").toString(), QStringLiteral("v2.10"));
        QCOMPARE(a.value("model").toString(), QStringLiteral("0000000000000020"));
        QVERIFY(a.value("alive").toBool());
        QVERIFY(!a.value("host").toString().isEmpty());
        QCOMPARE(b.value("name").toString(), QStringLiteral("Booth B"));
        QCOMPARE(b.value("id").toString(), UnitId(AddressB()));
        QVERIFY(b.value("alive").toBool());
    }

    // All fields of one call leave in one control packet; the tool ends with
    // 0 once the unit's status shows them.
    void setSendsOnePacketAndWaitsForTheUnit() {
        const auto result = RunKelmctl(
            {QStringLiteral("set"), QStringLiteral("Booth_B"), QStringLiteral("gain_db=6"),
             QStringLiteral("input=phantom"), QStringLiteral("talkback_mode=cough"),
             QStringLiteral("cue_pot_limited=off")});
        QCOMPARE(result.Exit, 0);
        QVERIFY(result.Out.isEmpty());
        // Quiet when it works: wrappers take anything on standard error for a failure.
        QVERIFY2(result.Err.isEmpty(), result.Err.constData());
        QVERIFY(Logged(*m_sim, QStringLiteral("B"), QStringLiteral("inputType"),
                       QStringLiteral("Phantom")));
        const auto controls = m_sim->PacketsOf(QStringLiteral("B"), QStringLiteral("SetControl"));
        QCOMPARE(controls.size(), 1);
        QVERIFY(FromTool(controls[0], QStringLiteral("B"), QStringLiteral("SetControl")));
        // Header, then input flags (phantom), gain, button flags (cough), other
        // flags (cue pot not limited), and no button states.
        const QString expected = QStringLiteral("514d204b656c6d00180003000000000002") +
                                 Hex(Services::RawFromGainDb(6)) + QStringLiteral("031000000000");
        QCOMPARE(controls[0].value("bytes").toString(), expected);
    }

    void showJsonGivesTheWholeState() {
        QVERIFY(m_sim->Control(QStringLiteral("set A gain 200")));
        QVERIFY(m_sim->Control(QStringLiteral("set A program-mode latching")));
        const auto result =
            RunKelmctl({QStringLiteral("show"), UnitId(AddressA()), QStringLiteral("--json")});
        QCOMPARE(result.Exit, 0);
        const QJsonObject state = QJsonDocument::fromJson(result.Out).object();
        QCOMPARE(state.value("gain_raw").toInt(), 200);
        QCOMPARE(state.value("program_mode").toString(), QStringLiteral("latching"));
        QCOMPARE(state.value("firmware").toString(), QStringLiteral("v2.10"));
        QCOMPARE(state.value("multicast_address").toString(), QStringLiteral("239.254.50.123"));
        QVERIFY(state.value("alive").toBool());
        QVERIFY(state.contains("meter"));
        // No request to change anything.
        QTest::qWait(300);
        QVERIFY(m_sim->PacketsOf(QStringLiteral("A"), QStringLiteral("SetControl")).isEmpty());
    }

    void pressAndHoldReleases() {
        const auto result =
            RunKelmctl({QStringLiteral("press"), QStringLiteral("A"), QStringLiteral("program"),
                        QStringLiteral("--hold"), QStringLiteral("0.5")});
        QCOMPARE(result.Exit, 0);
        // The press carries true and does not match, so this waits for the release. By then both
        // packets are in the log and can be counted.
        QVERIFY(Logged(*m_sim, QStringLiteral("A"), QStringLiteral("programState"), false));
        const auto controls = m_sim->PacketsOf(QStringLiteral("A"), QStringLiteral("SetControl"));
        QCOMPARE(controls.size(), 2);
        QVERIFY(controls[0].value("programState").toBool());
        QVERIFY(!controls[1].value("programState").toBool());
        // Pressing one button must leave the other as it was.
        QVERIFY(!controls[0].value("talkbackState").toBool());
    }

    // Without --hold the press outlives the tool: the first run ends with the button still down,
    // and a second process lets it go. The count at the end covers both runs, one packet each.
    void pressThenRelease() {
        QCOMPARE(
            RunKelmctl({QStringLiteral("press"), QStringLiteral("A"), QStringLiteral("talkback")})
                .Exit,
            0);
        QVERIFY(Logged(*m_sim, QStringLiteral("A"), QStringLiteral("talkbackState"), true));
        QCOMPARE(
            RunKelmctl({QStringLiteral("release"), QStringLiteral("A"), QStringLiteral("talkback")})
                .Exit,
            0);
        QVERIFY(Logged(*m_sim, QStringLiteral("A"), QStringLiteral("talkbackState"), false));
        QCOMPARE(m_sim->PacketsOf(QStringLiteral("A"), QStringLiteral("SetControl")).size(), 2);
    }

    void exitStatuses_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("message");
        QTest::newRow("unit not there")
            << QStringList{"set", "Nobody", "input=mic", "--wait", "2"} << 4 << "not found";
        QTest::newRow("unit not there, JSON")
            << QStringList{"show", "Nobody", "--wait", "1", "--json"} << 4
            << "{\"code\":4,\"error\":\"unit \\\"Nobody\\\" not found";
        QTest::newRow("bad value")
            << QStringList{"set", "A", "input=usb"} << 2 << "line|mic|phantom";
        QTest::newRow("unit refuses")
            << QStringList{"set", "A", "gain_db=-3", "--timeout", "3"} << 3 << "did not confirm";
    }

    void exitStatuses() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exit);
        QFETCH(QString, message);
        QVERIFY(m_sim->Control(QStringLiteral("refuse-control A on")));
        const auto result = RunKelmctl(arguments);
        QVERIFY(m_sim->Control(QStringLiteral("refuse-control A off")));
        QCOMPARE(result.Exit, exit);
        if (!arguments.contains("--json")) QVERIFY(result.Out.isEmpty());
        QVERIFY2(QString::fromUtf8(result.Err).contains(message), result.Err.constData());
    }

    // -3.0 dB is the unit's step at -3.05, and that is what comes back, with
    // the step beside it; the figure shown is sent again unchanged.
    void gainComesBackAsTheUnitsStep() {
        QCOMPARE(RunKelmctl({"set", "A", "gain_db=-3.0"}).Exit, 0);
        const auto shown = RunKelmctl({"show", "A", "--json"});
        QCOMPARE(shown.Exit, 0);
        const QJsonObject state = QJsonDocument::fromJson(shown.Out).object();
        QCOMPARE(state.value("gain_raw").toInt(), 106);
        QCOMPARE(state.value("gain_db").toDouble(), -3.05);
        const auto text = RunKelmctl({"show", "A"});
        QVERIFY2(text.Out.contains("gain_db: -3.05\n"), text.Out.constData());
        m_sim->ClearPackets();
        QCOMPARE(RunKelmctl({"set", "A", "gain_db=-3.05", "manual_input=true"}).Exit, 0);
        QVERIFY(Logged(*m_sim, QStringLiteral("A"), QStringLiteral("inputGain"), 106));
        QCOMPARE(RunKelmctl({"set", "A", "manual-input=off"}).Exit, 0);
    }

    // "Booth 1" and "Booth_1": the name with its space finds its unit; the
    // form both share is refused with both names and ids, and nothing is sent.
    void collidingNamesAreRefused() {
        const QString spaced = E2eLab::ExtraAddress(4);
        const QString underscored = E2eLab::ExtraAddress(5);
        QVERIFY(E2eLab::AddAddress(SIM_HOST, spaced));
        QVERIFY(E2eLab::AddAddress(SIM_HOST, underscored));
        E2eSimProcess booths;
        QVERIFY2(booths.Start(SIM_HOST, {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                                         QStringLiteral("--unit"),
                                         QStringLiteral("S@%1,instance=Booth 1").arg(spaced),
                                         QStringLiteral("--unit"),
                                         QStringLiteral("U@%1,instance=Booth_1").arg(underscored)}),
                 qPrintable(booths.Errors()));
        // Both are there before the names are looked up.
        QCOMPARE(RunKelmctl({"list", "--expect", UnitId(spaced) + u',' + UnitId(underscored),
                             "--wait", "20"})
                     .Exit,
                 0);
        for (const char* name : {"Booth_1", "booth_1", "BOOTH_1"}) {
            const auto refused = RunKelmctl({"set", name, "input=mic", "--json"});
            QCOMPARE(refused.Exit, 2);
            const QJsonObject error = QJsonDocument::fromJson(refused.Err).object();
            QCOMPARE(error.value("code").toInt(), 2);
            QStringList ids;
            for (const auto& candidate : error.value("candidates").toArray()) {
                ids << candidate.toObject().value("id").toString();
            }
            QCOMPARE(ids, (QStringList{UnitId(spaced), UnitId(underscored)}));
            QVERIFY2(error.value("error").toString().contains("Booth 1 (" + UnitId(spaced) + ")"),
                     refused.Err.constData());
        }
        const auto text = RunKelmctl({"show", "Booth_1"});
        QCOMPARE(text.Exit, 2);
        QVERIFY2(text.Err.contains(UnitId(underscored).toUtf8()), text.Err.constData());
        const auto spacedSet = RunKelmctl({"set", "booth 1", "input=phantom"});
        QCOMPARE(spacedSet.Exit, 0);
        QVERIFY(booths.WaitForPacket(
            [](const QJsonObject& p) {
                return p.value("unit").toString() == "S" &&
                       p.value("command").toString() == "SetControl";
            },
            PACKET_TIMEOUT_MS));
        QTest::qWait(300);
        QVERIFY(booths.PacketsOf(QStringLiteral("U"), QStringLiteral("SetControl")).isEmpty());
        // A bare address is the unit at it.
        QCOMPARE(RunKelmctl({"set", underscored, "input=mic"}).Exit, 0);
        QVERIFY(booths.WaitForPacket(
            [](const QJsonObject& p) {
                return p.value("unit").toString() == "U" &&
                       p.value("command").toString() == "SetControl";
            },
            PACKET_TIMEOUT_MS));
    }

    // One call for three units, one refusing: each result is reported and
    // the call ends with 3.
    void setOfThreeUnitsOneRefusing() {
        const QString c = E2eLab::ExtraAddress(6);
        QVERIFY(E2eLab::AddAddress(SIM_HOST, c));
        E2eSimProcess third;
        QVERIFY2(third.Start(SIM_HOST, {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                                        QStringLiteral("--unit"), QStringLiteral("C@") + c}),
                 qPrintable(third.Errors()));
        QVERIFY(third.Control(QStringLiteral("refuse-control C on")));
        const auto result = RunKelmctl({"set", "A", "Booth B", "C", "talkback_mode=latching",
                                        "--timeout", "3", "--json", "--wait", "20"});
        QVERIFY(third.Control(QStringLiteral("refuse-control C off")));
        QCOMPARE(result.Exit, 3);
        const QJsonArray results = QJsonDocument::fromJson(result.Out).array();
        QCOMPARE(results.size(), 3);
        QCOMPARE(results[0].toObject().value("name").toString(), QStringLiteral("A"));
        QCOMPARE(results[0].toObject().value("result").toString(), QStringLiteral("applied"));
        QCOMPARE(results[1].toObject().value("id").toString(), UnitId(AddressB()));
        QCOMPARE(results[1].toObject().value("result").toString(), QStringLiteral("applied"));
        QCOMPARE(results[2].toObject().value("id").toString(), UnitId(c));
        QCOMPARE(results[2].toObject().value("result").toString(), QStringLiteral("not confirmed"));
        const QJsonObject error = QJsonDocument::fromJson(result.Err).object();
        QCOMPARE(error.value("code").toInt(), 3);
        QCOMPARE(error.value("units").toArray().size(), 1);
        // One unit missing: nothing at all is sent, unless asked to go on.
        m_sim->ClearPackets();
        const auto missing = RunKelmctl({"set", "A", "Nobody", "input=mic", "--wait", "2"});
        QCOMPARE(missing.Exit, 4);
        QVERIFY2(missing.Out.contains("A (" + UnitId(AddressA()).toUtf8() + "): not sent"),
                 missing.Out.constData());
        QTest::qWait(300);
        QVERIFY(m_sim->PacketsOf(QStringLiteral("A"), QStringLiteral("SetControl")).isEmpty());
        const auto goingOn =
            RunKelmctl({"set", "A", "Nobody", "input=mic", "--wait", "2", "--keep-going"});
        QCOMPARE(goingOn.Exit, 4);
        QVERIFY(Logged(*m_sim, QStringLiteral("A"), QStringLiteral("inputType"),
                       QStringLiteral("Mic")));
        QCOMPARE(RunKelmctl({"set", "--all", "talkback_mode=intelligent", "input=line"}).Exit, 0);
    }

    // --expect ends the search once the units are there, long before --wait.
    void expectReturnsOnceTheUnitsAreFound() {
        const auto listed = RunKelmctl({"list", "--json", "--expect", "A,Booth_B", "--wait", "3600"});
        QCOMPARE(listed.Exit, 0);
        QVERIFY(listed.Err.isEmpty());
        QVERIFY(QJsonDocument::fromJson(listed.Out).array().size() >= 2);
        const auto missing = RunKelmctl({"list", "--expect", "A,Nobody", "--wait", "2", "--json"});
        QCOMPARE(missing.Exit, 4);
        QCOMPARE(QJsonDocument::fromJson(missing.Err).object().value("missing").toArray(),
                 QJsonArray{"Nobody"});
    }

    // A hold ended by a signal still releases the button at the unit, then
    // exits with 128 + the signal.
    void interruptedHoldReleases_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void interruptedHoldReleases() {
        QFETCH(int, signal);
        QProcess press;
        press.start(E2eLab::ExecProgram(),
                    E2eLab::ExecArguments(E2eLab::APP_HOST,
                                          KelmctlCommand({"press", "A", "talkback", "--hold", "600"})));
        QVERIFY(press.waitForStarted());
        QVERIFY(Logged(*m_sim, QStringLiteral("A"), QStringLiteral("talkbackState"), true));
        m_sim->ClearPackets();
        // The lab's wrappers exec the tool: the process is kelmctl itself.
        QCOMPARE(::kill(static_cast<pid_t>(press.processId()), signal), 0);
        QVERIFY(press.waitForFinished(PACKET_TIMEOUT_MS));
        QCOMPARE(press.exitStatus(), QProcess::NormalExit);
        QCOMPARE(press.exitCode(), 128 + signal);
        // The simulator's log is read as the event loop runs.
        QVERIFY(Logged(*m_sim, QStringLiteral("A"), QStringLiteral("talkbackState"), false));
        const auto controls = m_sim->PacketsOf(QStringLiteral("A"), QStringLiteral("SetControl"));
        QCOMPARE(controls.last().value("talkbackState").toBool(), false);
        const auto shown = RunKelmctl({"show", "A", "--json"});
        QCOMPARE(QJsonDocument::fromJson(shown.Out).object().value("talkback").toBool(), false);
    }

    // Discovery that cannot work is a failure with its reason, not an empty list.
    void discoveryThatCannotWorkExits5() {
        if (E2eLab::BackendIsDaemon()) QVERIFY(E2eLab::StopDaemon(E2eLab::APP_HOST));
        QProcess list;
        list.start(E2eLab::ExecProgram(),
                   E2eLab::ExecArguments(E2eLab::APP_HOST,
                                         {KelmctlPath(), "list", "--wait", "2", "--dnssd-backend",
                                          "daemon", "--json"}));
        QVERIFY(list.waitForFinished(60000));
        if (E2eLab::BackendIsDaemon()) QVERIFY(E2eLab::StartDaemon(E2eLab::APP_HOST));
        QCOMPARE(list.exitCode(), 5);
        const QJsonObject error = QJsonDocument::fromJson(list.readAllStandardError()).object();
        QCOMPARE(error.value("code").toInt(), 5);
        QVERIFY2(error.value("error").toString().contains("avahi-daemon"),
                 qPrintable(error.value("error").toString()));

        const auto bogus = RunKelmctl({"set", "A", "input=mic", "--interface", "bogus0", "--wait", "2"});
        QCOMPARE(bogus.Exit, 5);
        QVERIFY2(bogus.Err.contains("bogus0"), bogus.Err.constData());
    }

    // A unit that discovery does not report is reached by its address.
    void addressReachesAnUndiscoveredUnit() {
        const QString address = E2eLab::ExtraAddress(2);
        QVERIFY(E2eLab::AddAddress(SIM_HOST, address));
        E2eSimProcess hidden;
        QVERIFY2(hidden.Start(SIM_HOST, {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                                         QStringLiteral("--unit"),
                                         QStringLiteral("H@%1,nopublish").arg(address)}),
                 qPrintable(hidden.Errors()));
        const auto notFound = RunKelmctl({QStringLiteral("show"), UnitId(address),
                                          QStringLiteral("--wait"), QStringLiteral("2")});
        QCOMPARE(notFound.Exit, 4);
        const auto set =
            RunKelmctl({QStringLiteral("set"), UnitId(address), QStringLiteral("input=mic"),
                        QStringLiteral("--address"), address});
        QCOMPARE(set.Exit, 0);
        QVERIFY(hidden.WaitForPacket(
            [](const QJsonObject& p) {
                return p.value("command").toString() == "SetControl" &&
                       p.value("inputType").toString() == "Mic";
            },
            PACKET_TIMEOUT_MS));
        const auto multicast = RunKelmctl({"show", "--address", "239.1.1.1"});
        QCOMPARE(multicast.Exit, 2);
        const auto shown = RunKelmctl({QStringLiteral("show"), QStringLiteral("--json"),
                                       QStringLiteral("--address"), address});
        QCOMPARE(shown.Exit, 0);
        QCOMPARE(QJsonDocument::fromJson(shown.Out).object().value("input").toString(),
                 QStringLiteral("mic"));
    }

    // A program that holds the group's port without sharing it leaves the
    // tool without a socket: a network failure.
    void portHeldWithoutSharingIsANetworkFailure() {
        QUdpSocket holder;
        // The bind must succeed first, or the tool would not meet the conflict under test. The
        // socket is local, so the port is free again when the test returns.
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 6111, QAbstractSocket::DontShareAddress));
        const auto result =
            RunKelmctl({QStringLiteral("list"), QStringLiteral("--wait"), QStringLiteral("0")});
        QCOMPARE(result.Exit, 5);
        QVERIFY2(result.Err.contains("Can't create a network socket"), result.Err.constData());
        QVERIFY(result.Out.isEmpty());
    }

    // Each change at the unit gives one JSON line; the tool ends with 0 when
    // interrupted.
    void watchJsonFollowsTheUnit() {
        QProcess watch;
        watch.start(
            E2eLab::ExecProgram(),
            E2eLab::ExecArguments(E2eLab::APP_HOST,
                                  KelmctlCommand({QStringLiteral("watch"), QStringLiteral("A"),
                                                  QStringLiteral("--json")})));
        QVERIFY(watch.waitForStarted());
        QByteArray out;
        const auto lines = [&] {
            out += watch.readAllStandardOutput();
            return JsonLines(out);
        };
        const auto has = [&](const std::function<bool(const QJsonObject&)>& match) {
            return QTest::qWaitFor(
                [&] {
                    for (const auto& line : lines()) {
                        if (match(line)) return true;
                    }
                    return false;
                },
                PACKET_TIMEOUT_MS);
        };
        QVERIFY(has([](const QJsonObject& l) { return l.value("event").toString() == "found"; }));
        QVERIFY(has([](const QJsonObject& l) { return l.value("event").toString() == "status"; }));
        QVERIFY(m_sim->Control(QStringLiteral("set A gain 99")));
        QVERIFY(has([](const QJsonObject& l) {
            return l.value("event").toString() == "status" && l.value("gain_raw").toInt() == 99;
        }));
        QVERIFY(m_sim->Control(QStringLiteral("set A talkback on")));
        QVERIFY(has([](const QJsonObject& l) { return l.value("talkback").toBool(); }));
        watch.terminate();
        QVERIFY(watch.waitForFinished(PACKET_TIMEOUT_MS));
        QCOMPARE(watch.exitCode(), 0);
        for (const auto& line : lines()) {
            QVERIFY(!line.isEmpty());
            QCOMPARE(line.value("id").toString(), UnitId(AddressA()));
        }
        // Watching changes nothing.
        QVERIFY(m_sim->PacketsOf(QStringLiteral("A"), QStringLiteral("SetControl")).isEmpty());
        QVERIFY(m_sim->Control(QStringLiteral("set A talkback off")));
    }

    // The application's model and the tool on one host: both listen on the
    // group's port, and each sees what the other changed.
    void besideTheApplication() {
        E2eModelGraph application;
        application.Start();
        QVERIFY(application.WaitForUnit(UnitId(AddressA()), PACKET_TIMEOUT_MS));
        auto device = application.Open(QStringLiteral("A"), UnitId(AddressA()));
        QVERIFY(device);
        QTRY_VERIFY_WITH_TIMEOUT(device->Status().IsValid(), PACKET_TIMEOUT_MS);

        // The tool starts its search a moment after the application's: with
        // two embedded stacks on one host its questions go unanswered until
        // its first refresh of discovery (about five seconds).
        const auto set =
            RunKelmctl({QStringLiteral("set"), QStringLiteral("A"), QStringLiteral("gain_db=-9"),
                        QStringLiteral("program_mutes_talkback=on"), QStringLiteral("--wait"),
                        QStringLiteral("15")});
        QVERIFY2(set.Exit == 0, set.Err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(int(device->Status().InputGain()),
                                  int(Services::RawFromGainDb(-9)), PACKET_TIMEOUT_MS);
        QVERIFY(device->Status().ProgramMutesTb());

        QCoro::waitFor(device->SetInputType(Model::EInputSel::Mic));
        QTRY_COMPARE_WITH_TIMEOUT(device->Status().InputType(), Model::EInputSel::Mic,
                                  PACKET_TIMEOUT_MS);
        const auto shown =
            RunKelmctl({QStringLiteral("show"), QStringLiteral("A"), QStringLiteral("--json"),
                        QStringLiteral("--wait"), QStringLiteral("15")});
        QCOMPARE(shown.Exit, 0);
        const QJsonObject state = QJsonDocument::fromJson(shown.Out).object();
        QCOMPARE(state.value("input").toString(), QStringLiteral("mic"));
        QCOMPARE(state.value("gain_raw").toInt(), int(Services::RawFromGainDb(-9)));
        device->Detach();
    }

private:
    std::unique_ptr<E2eSimProcess> m_sim;
};

int main(int argc, char* argv[]) { return RunE2eTests<tst_KelmctlEndToEnd>(argc, argv); }

#include "tst_KelmctlEndToEnd.moc"
