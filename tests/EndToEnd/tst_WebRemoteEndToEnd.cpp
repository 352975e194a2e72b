// The web remote in a real browser: Debian's chromium, headless, driven
// through WebDriver from a lab host, against `kelmctl serve` and simulated
// units. What reaches a unit is read from the simulator's packet log.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "E2eKelmctl.h"
#include "E2eModelGraph.h"
#include "Platform/PackageVersion.h"
#include "Platform/SettingsStore.h"
#include "Services/GainDecibels.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"

using namespace KelmControl;
using namespace KelmControl::Tests;

namespace {

constexpr int SIM_A_HOST = 2;
// Unit B's simulator; also the tablet on the LAN that shows the tallies.
constexpr int SIM_B_HOST = 3;
constexpr int TIMEOUT_MS = 20000;
constexpr int BROWSER_MS = 60000;
const QString PORT = QStringLiteral("8611");

QString IdOf(int host) { return UnitId(E2eLab::HostAddress(host)); }

QString Panel(int host, const QString& part = {}) {
    return QStringLiteral(".panel[data-unit=\"%1\"] %2").arg(IdOf(host), part);
}

QString Row(int host, const QString& field) {
    return Panel(host, QStringLiteral(".row[data-field=\"%1\"]").arg(field));
}

// curl from the app host, as a dashboard beside the browser would be.
QJsonObject Curl(const QString& method, const QString& path, const QByteArray& body = {}) {
    QStringList arguments{QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-X"), method,
                          QStringLiteral("--max-time"), QStringLiteral("30")};
    if (!body.isNull()) arguments << QStringLiteral("--data-binary") << QString::fromUtf8(body);
    arguments << QStringLiteral("http://127.0.0.1:%1%2").arg(PORT, path);
    QProcess curl;
    curl.start(E2eLab::ExecProgram(), E2eLab::ExecArguments(E2eLab::APP_HOST, arguments));
    if (!curl.waitForFinished(60000)) {
        curl.kill();
        curl.waitForFinished();
        return {};
    }
    return QJsonDocument::fromJson(curl.readAllStandardOutput()).object();
}

QString UnitPath(int host) { return QStringLiteral("/api/v1/units/") + IdOf(host); }

// The SetControl packets a simulator took from index `from` on.
QList<QJsonObject> SetControls(const E2eSimProcess& sim, qsizetype from) {
    QList<QJsonObject> found;
    const auto& packets = sim.Packets();
    for (qsizetype i = from; i < packets.size(); ++i) {
        if (packets[i].value(QStringLiteral("command")).toString() == QLatin1String("SetControl") &&
            packets[i].value(QStringLiteral("valid")).toBool()) {
            found << packets[i];
        }
    }
    return found;
}

// One chromium session through tests/EndToEnd/lab/web-driver.py.
class Browser {
public:
    // "" once it runs; else why it cannot.
    QString Start(int host, const QString& language) {
        m_process.start(E2eLab::ExecProgram(),
                        E2eLab::ExecArguments(host, {QStringLiteral("/usr/bin/python3"), Script(),
                                                     QStringLiteral("--lang"), language}));
        if (!m_process.waitForStarted()) return QStringLiteral("web-driver.py did not start");
        const QByteArray first = ReadLine(BROWSER_MS);
        if (first == "ready") return {};
        return QString::fromUtf8(first.isEmpty() ? m_process.readAllStandardError() : first);
    }

    // Runs one command; the answer's "value", or the error in Error().
    bool Do(const QJsonArray& command, QJsonValue* value = nullptr) {
        m_error.clear();
        m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        const QByteArray line = ReadLine(BROWSER_MS);
        const QJsonObject answer = QJsonDocument::fromJson(line).object();
        if (!answer.value(QStringLiteral("ok")).toBool()) {
            m_error = QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)) +
                      QStringLiteral(": ") +
                      (line.isEmpty() ? QString::fromUtf8(m_process.readAllStandardError())
                                      : answer.value(QStringLiteral("error")).toString());
            return false;
        }
        if (value) *value = answer.value(QStringLiteral("value"));
        return true;
    }

    QString Text(const QString& css) {
        QJsonValue value;
        return Do({QStringLiteral("text"), css}, &value) ? value.toString() : QStringLiteral("(%1)").arg(m_error);
    }

    QString Attribute(const QString& css, const QString& name) {
        QJsonValue value;
        return Do({QStringLiteral("attr"), css, name}, &value) ? value.toString()
                                                             : QStringLiteral("(%1)").arg(m_error);
    }

    bool Wait(const QString& css, const QString& text, int seconds = 20) {
        return Do({QStringLiteral("wait"), css, text, seconds});
    }

    // Until the element's class list holds `name` (or no longer does).
    bool WaitForClass(const QString& css, const QString& name, bool present = true) {
        return QTest::qWaitFor(
            [&] {
                return Attribute(css, QStringLiteral("class"))
                           .split(u' ')
                           .contains(name) == present;
            },
            TIMEOUT_MS);
    }

    QString Error() const { return m_error; }

    ~Browser() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.write("[\"quit\"]\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    static QString Script() {
        return qEnvironmentVariable("KELM_SOURCE_DIR") + QStringLiteral("/tests/EndToEnd/lab/web-driver.py");
    }

    QByteArray ReadLine(int timeoutMs) {
        (void)QTest::qWaitFor(
            [&] {
                m_pending += m_process.readAllStandardOutput();
                return m_pending.contains('\n') || m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        const qsizetype end = m_pending.indexOf('\n');
        if (end < 0) return {};
        const QByteArray line = m_pending.left(end).trimmed();
        m_pending.remove(0, end + 1);
        return line;
    }

    QProcess m_process;
    QByteArray m_pending;
    QString m_error;
};

}  // namespace

class tst_WebRemoteEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        // The page does not depend on how the units are found: one browser run is enough.
        if (!E2eLab::BackendIsDaemon()) QSKIP("the web remote is tried on the daemon back end only");
        for (const char* program : {"/usr/bin/chromium", "/usr/bin/chromedriver", "curl"}) {
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
                QFAIL("chromium, chromium-driver and python3-selenium are not installed: run scripts/setup");
            }
        }
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        {
            Platform::QSettingsStore store(m_config.filePath(
                QStringLiteral("%1/%1.conf").arg(QLatin1String(Platform::PackageVersion::DisplayName))));
            store.Set(QStringLiteral("httpAllowLan"), QStringLiteral("true"));
        }
        const auto added = RunKelmctl({QStringLiteral("token"), QStringLiteral("add"),
                                       QStringLiteral("wall"), QStringLiteral("--role"),
                                       QStringLiteral("view")});
        QCOMPARE(added.Exit, 0);
        m_viewToken = QString::fromLatin1(added.Out.trimmed());

        for (auto [sim, host, name] : {std::tuple{&m_simA, SIM_A_HOST, "A"}, std::tuple{&m_simB, SIM_B_HOST, "B"}}) {
            *sim = std::make_unique<E2eSimProcess>();
            QVERIFY2((*sim)->Start(host, {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                                          QStringLiteral("--unit"),
                                          QStringLiteral("%1@%2,instance=Booth %1")
                                              .arg(QLatin1String(name), E2eLab::HostAddress(host))}),
                     qPrintable((*sim)->Errors()));
        }
        m_serve.start(E2eLab::ExecProgram(),
                      E2eLab::ExecArguments(E2eLab::APP_HOST,
                                            KelmctlCommand({QStringLiteral("serve"),
                                                            QStringLiteral("--http-port"), PORT})));
        QVERIFY(m_serve.waitForStarted());
        for (const int host : {SIM_A_HOST, SIM_B_HOST}) {
            QVERIFY2(QTest::qWaitFor(
                         [&] { return Curl(QStringLiteral("GET"), UnitPath(host)).value(QStringLiteral("alive")).toBool(); },
                         TIMEOUT_MS),
                     qPrintable(IdOf(host)));
        }
        // A browser that cannot run at all here (not one that misbehaves) skips the test.
        const QString problem = m_operator.Start(E2eLab::APP_HOST, QStringLiteral("de-DE"));
        if (!problem.isEmpty()) QSKIP(qPrintable(QStringLiteral("chromium cannot run here: ") + problem));
    }

    void cleanupTestCase() {
        if (m_serve.state() != QProcess::NotRunning) {
            m_serve.terminate();
            QVERIFY(m_serve.waitForFinished(TIMEOUT_MS));
        }
        m_simA.reset();
        m_simB.reset();
    }

    // In German, as the browser asks; the list of both units, nothing sent.
    void listInTheBrowsersLanguage() {
        m_loadedAt = m_simA->Packets().size();
        QVERIFY2(m_operator.Do({QStringLiteral("get"), QStringLiteral("http://127.0.0.1:%1/").arg(PORT)}),
                 qPrintable(m_operator.Error()));
        QVERIFY2(m_operator.Wait(QStringLiteral("#units-count"), QStringLiteral("Gefundene Geräte: 2")),
                 qPrintable(m_operator.Error()));
        QJsonValue names;
        QVERIFY(m_operator.Do({QStringLiteral("texts"), QStringLiteral("#unit-list .unit-name")}, &names));
        QCOMPARE(names.toArray(), (QJsonArray{QStringLiteral("Booth A"), QStringLiteral("Booth B")}));
        QCOMPARE(m_operator.Text(QStringLiteral("#no-panels")),
                 QStringLiteral("Ein Gerät in der Liste ankreuzen, um sein Bedienfeld zu öffnen."));
    }

    void tickingAUnitOpensItsPanel() {
        const QJsonObject unit = Curl(QStringLiteral("GET"), UnitPath(SIM_A_HOST));
        QVERIFY(m_operator.Do({QStringLiteral("click"),
                               QStringLiteral("#unit-list li[data-unit=\"%1\"] input").arg(IdOf(SIM_A_HOST))}));
        QVERIFY2(m_operator.Wait(Panel(SIM_A_HOST, QStringLiteral(".panel-name")), QStringLiteral("Booth A")),
                 qPrintable(m_operator.Error()));
        QCOMPARE(m_operator.Text(Row(SIM_A_HOST, QStringLiteral("gain_db")) + QStringLiteral(" label")),
                 QStringLiteral("Verstärkung"));
        QCOMPARE(m_operator.Attribute(Panel(SIM_A_HOST, QStringLiteral("select[id^=input]")), QStringLiteral("value")),
                 unit.value(QStringLiteral("input")).toString());
        QCOMPARE(m_operator.Attribute(Panel(SIM_A_HOST, QStringLiteral("input.gain")), QStringLiteral("value")),
                 QLocale(QLocale::German).toString(unit.value(QStringLiteral("gain_db")).toDouble(), 'f', 1));
    }

    // A typed figure goes with Enter; it is the first thing the page ever
    // sent to the unit, so loading and opening the panel sent nothing.
    void typedGainReachesTheUnit() {
        const auto step = Services::RawFromGainDb(6);
        QVERIFY(m_operator.Do({QStringLiteral("type"), Panel(SIM_A_HOST, QStringLiteral("input.gain")),
                               QStringLiteral("6")}));
        QVERIFY(SetControls(*m_simA, m_loadedAt).isEmpty());
        QVERIFY(m_operator.Do({QStringLiteral("key"), Panel(SIM_A_HOST, QStringLiteral("input.gain")),
                               QStringLiteral("ENTER")}));
        QVERIFY2(m_simA->WaitForPacket(
                     [&](const QJsonObject& p) {
                         return p.value(QStringLiteral("command")).toString() == QLatin1String("SetControl") &&
                                p.value(QStringLiteral("inputGain")).toInt() == step;
                     },
                     TIMEOUT_MS, m_loadedAt),
                 "the typed gain did not reach the unit");
        for (const QJsonObject& packet : SetControls(*m_simA, m_loadedAt)) {
            QCOMPARE(packet.value(QStringLiteral("inputGain")).toInt(), int(step));
        }
        QVERIFY2(m_operator.WaitForClass(Row(SIM_A_HOST, QStringLiteral("gain_db")), QStringLiteral("pending"), false),
                 "the change stayed pending");
        QCOMPARE(m_operator.Attribute(Row(SIM_A_HOST, QStringLiteral("gain_db")), QStringLiteral("class")),
                 QStringLiteral("row"));
        QCOMPARE(Curl(QStringLiteral("GET"), UnitPath(SIM_A_HOST)).value(QStringLiteral("gain_raw")).toInt(), int(step));
    }

    // The window's rules for the box: Escape takes a figure back, the wheel
    // changes nothing, leaving the box for another part of the page takes it.
    // The figure taken is the only thing the unit gets.
    void gainOnlyByADeliberateAct() {
        const QString box = Panel(SIM_A_HOST, QStringLiteral("input.gain"));
        const QString shown = m_operator.Attribute(box, QStringLiteral("value"));
        const qsizetype from = m_simA->Packets().size();
        QVERIFY(m_operator.Do({QStringLiteral("type"), box, QStringLiteral("9")}));
        QVERIFY(m_operator.Do({QStringLiteral("key"), box, QStringLiteral("ESCAPE")}));
        QCOMPARE(m_operator.Attribute(box, QStringLiteral("value")), shown);
        const QString input = Panel(SIM_A_HOST, QStringLiteral("select[id^=input]"));
        const QString inputBefore = m_operator.Attribute(input, QStringLiteral("value"));
        for (const QString& over : {box, input, Panel(SIM_A_HOST, QStringLiteral("select[id^=talkback_mode]"))}) {
            QVERIFY2(m_operator.Do({QStringLiteral("wheel"), over, 400}), qPrintable(m_operator.Error()));
            QVERIFY2(m_operator.Do({QStringLiteral("wheel"), over, -400}), qPrintable(m_operator.Error()));
        }
        QCOMPARE(m_operator.Attribute(input, QStringLiteral("value")), inputBefore);
        QCOMPARE(m_operator.Attribute(box, QStringLiteral("value")), shown);

        const auto step = Services::RawFromGainDb(-6);
        QVERIFY(m_operator.Do({QStringLiteral("type"), box, QStringLiteral("-6")}));
        QVERIFY(m_operator.Do({QStringLiteral("click"), Panel(SIM_A_HOST, QStringLiteral(".panel-name"))}));
        QVERIFY2(m_simA->WaitForPacket(
                     [&](const QJsonObject& p) { return p.value(QStringLiteral("inputGain")).toInt() == step; },
                     TIMEOUT_MS, from),
                 "leaving the box did not take the figure");
        for (const QJsonObject& packet : SetControls(*m_simA, from)) {
            QCOMPARE(packet.value(QStringLiteral("inputGain")).toInt(), int(step));
        }
        QVERIFY(m_operator.Wait(box + QStringLiteral(":not(:focus)"), QString()));
        QVERIFY(QTest::qWaitFor(
            [&] { return m_operator.Attribute(box, QStringLiteral("value")) == QStringLiteral("-6,0"); }, TIMEOUT_MS));
    }

    // Changed on the unit itself: marked, with what it was before.
    void changeElsewhereMarked() {
        QVERIFY(m_simA->Control(QStringLiteral("set A input phantom")));
        QVERIFY2(m_operator.WaitForClass(Row(SIM_A_HOST, QStringLiteral("input")), QStringLiteral("elsewhere")),
                 qPrintable(m_operator.Attribute(Row(SIM_A_HOST, QStringLiteral("input")), QStringLiteral("class"))));
        QCOMPARE(m_operator.Attribute(Panel(SIM_A_HOST, QStringLiteral("select[id^=input]")), QStringLiteral("value")),
                 QStringLiteral("phantom"));
        QVERIFY2(m_operator.Attribute(Row(SIM_A_HOST, QStringLiteral("input")), QStringLiteral("title"))
                     .startsWith(QStringLiteral("Anderswo geändert um ")),
                 qPrintable(m_operator.Attribute(Row(SIM_A_HOST, QStringLiteral("input")), QStringLiteral("title"))));
    }

    // A change the unit does not take stays marked.
    void unconfirmedChangeMarked() {
        QVERIFY(m_simA->Control(QStringLiteral("refuse-control A on")));
        QVERIFY(m_operator.Do({QStringLiteral("click"), Panel(SIM_A_HOST, QStringLiteral("input[id^=manual_input]"))}));
        const bool marked =
            m_operator.WaitForClass(Row(SIM_A_HOST, QStringLiteral("manual_input")), QStringLiteral("unconfirmed"));
        QVERIFY(m_simA->Control(QStringLiteral("refuse-control A off")));
        QVERIFY(marked);
        QVERIFY(m_operator.Attribute(Row(SIM_A_HOST, QStringLiteral("manual_input")), QStringLiteral("title"))
                    .startsWith(QStringLiteral("Vom Gerät nicht bestätigt")));
    }

    // A momentary talkback is on while the finger is down (or the mouse
    // button), and off once it lifts, the page is hidden or the connection drops.
    void heldTalkbackReleased() {
        QVERIFY(m_simA->Control(QStringLiteral("set A talkback-mode momentary")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return m_operator.Attribute(Panel(SIM_A_HOST, QStringLiteral("select[id^=talkback_mode]")),
                                            QStringLiteral("value")) == QLatin1String("momentary");
            },
            TIMEOUT_MS));
        const QString push = Panel(SIM_A_HOST, QStringLiteral("button.push.talkback"));
        // The talkback states the unit was sent from index `from` on.
        const auto states = [&](qsizetype from) {
            QList<bool> sent;
            for (const QJsonObject& p : SetControls(*m_simA, from)) {
                const bool on = p.value(QStringLiteral("talkbackState")).toBool();
                if (sent.isEmpty() || sent.last() != on) sent << on;
            }
            return sent;
        };
        const auto off = [&] {
            return QTest::qWaitFor(
                [&] { return !Curl(QStringLiteral("GET"), UnitPath(SIM_A_HOST)).value(QStringLiteral("talkback")).toBool(); },
                TIMEOUT_MS);
        };

        qsizetype from = m_simA->Packets().size();
        QVERIFY2(m_operator.Do({QStringLiteral("press"), push, 1.5}), qPrintable(m_operator.Error()));
        QVERIFY(off());
        QVERIFY(QTest::qWaitFor([&] { return states(from).size() >= 2; }, TIMEOUT_MS));
        QCOMPARE(states(from), (QList<bool>{true, false}));

        // Still held when the page goes behind another tab.
        from = m_simA->Packets().size();
        QVERIFY2(m_operator.Do({QStringLiteral("down"), push}), qPrintable(m_operator.Error()));
        QVERIFY2(QTest::qWaitFor([&] { return states(from).value(0, false); }, TIMEOUT_MS),
                 "the press did not reach the unit");
        QVERIFY(m_operator.Do({QStringLiteral("hide")}));
        const bool released = QTest::qWaitFor([&] { return states(from).size() >= 2; }, TIMEOUT_MS);
        QVERIFY2(m_operator.Do({QStringLiteral("show")}), qPrintable(m_operator.Error()));
        QVERIFY(m_operator.Do({QStringLiteral("up")}));
        QVERIFY2(released, "hiding the page did not release the talkback");
        QCOMPARE(states(from), (QList<bool>{true, false}));
        QVERIFY(off());

        // Still held when the connection drops.
        from = m_simA->Packets().size();
        QVERIFY2(m_operator.Do({QStringLiteral("down"), push}), qPrintable(m_operator.Error()));
        QVERIFY2(QTest::qWaitFor([&] { return states(from).value(0, false); }, TIMEOUT_MS),
                 "the press did not reach the unit");
        QVERIFY2(m_operator.Do({QStringLiteral("offline")}), qPrintable(m_operator.Error()));
        const bool dropped = QTest::qWaitFor([&] { return states(from).size() >= 2; }, TIMEOUT_MS);
        QVERIFY(m_operator.Do({QStringLiteral("online")}));
        QVERIFY(m_operator.Do({QStringLiteral("up")}));
        QVERIFY2(dropped, "losing the connection did not release the talkback");
        QCOMPARE(states(from), (QList<bool>{true, false}));
        QVERIFY(off());
        // Back once the page has its connection again.
        QVERIFY2(m_operator.Wait(QStringLiteral("#connection:empty"), QString()), qPrintable(m_operator.Error()));
        QVERIFY(m_operator.WaitForClass(Panel(SIM_A_HOST).trimmed(), QStringLiteral("stale"), false));
    }

    // In the intelligent mode a short press latches, as on the unit; the
    // next press lets go.
    void intelligentPressLatches() {
        QVERIFY(m_simA->Control(QStringLiteral("set A talkback-mode intelligent")));
        const QString push = Panel(SIM_A_HOST, QStringLiteral("button.push.talkback"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return m_operator.Attribute(Panel(SIM_A_HOST, QStringLiteral("select[id^=talkback_mode]")),
                                            QStringLiteral("value")) == QLatin1String("intelligent");
            },
            TIMEOUT_MS));
        const auto talkback = [&] {
            return Curl(QStringLiteral("GET"), UnitPath(SIM_A_HOST)).value(QStringLiteral("talkback")).toBool();
        };
        const qsizetype from = m_simA->Packets().size();
        QVERIFY2(m_operator.Do({QStringLiteral("press"), push, 0.1}), qPrintable(m_operator.Error()));
        QVERIFY(QTest::qWaitFor(talkback, TIMEOUT_MS));
        QVERIFY(QTest::qWaitFor(
            [&] { return m_operator.Attribute(push, QStringLiteral("aria-pressed")) == QLatin1String("true"); },
            TIMEOUT_MS));
        QVERIFY2(m_operator.Do({QStringLiteral("press"), push, 0.1}), qPrintable(m_operator.Error()));
        QVERIFY(QTest::qWaitFor([&] { return !talkback(); }, TIMEOUT_MS));
        QList<bool> sent;
        for (const QJsonObject& p : SetControls(*m_simA, from)) {
            const bool on = p.value(QStringLiteral("talkbackState")).toBool();
            if (sent.isEmpty() || sent.last() != on) sent << on;
        }
        QCOMPARE(sent, (QList<bool>{true, false}));
    }

    void staleUnitDimmed() {
        QVERIFY(m_operator.Do({QStringLiteral("click"),
                               QStringLiteral("#unit-list li[data-unit=\"%1\"] input").arg(IdOf(SIM_B_HOST))}));
        QVERIFY(m_operator.Wait(Panel(SIM_B_HOST, QStringLiteral(".panel-name")), QStringLiteral("Booth B")));
        QVERIFY(m_simB->Control(QStringLiteral("silence B")));
        const bool dimmed = m_operator.WaitForClass(Panel(SIM_B_HOST).trimmed(), QStringLiteral("stale"));
        const QString state = m_operator.Text(Panel(SIM_B_HOST, QStringLiteral(".alive-state")));
        const QString disabled =
            m_operator.Attribute(Panel(SIM_B_HOST, QStringLiteral("input.gain")), QStringLiteral("disabled"));
        QVERIFY(m_simB->Control(QStringLiteral("resume B")));
        QVERIFY(dimmed);
        QVERIFY2(state.startsWith(QStringLiteral("Antwortet nicht seit ")), qPrintable(state));
        QCOMPARE(disabled, QStringLiteral("true"));
        // Unit A answers on, undimmed.
        QVERIFY(!m_operator.Attribute(Panel(SIM_A_HOST).trimmed(), QStringLiteral("class")).contains(u"stale"));
        QVERIFY(m_operator.WaitForClass(Panel(SIM_B_HOST).trimmed(), QStringLiteral("stale"), false));
    }

    // A figure typed and not taken goes nowhere when the tab closes: the next
    // packet the unit gets is another client's change.
    void closingTheTabSendsNothing() {
        QVERIFY(m_operator.Do({QStringLiteral("type"), Panel(SIM_A_HOST, QStringLiteral("input.gain")),
                               QStringLiteral("-3")}));
        const qsizetype from = m_simA->Packets().size();
        QVERIFY2(m_operator.Do({QStringLiteral("closetab")}), qPrintable(m_operator.Error()));
        const auto step = Services::RawFromGainDb(1);
        QCOMPARE(Curl(QStringLiteral("PATCH"), UnitPath(SIM_A_HOST), R"({"gain_db": 1})")
                     .value(QStringLiteral("result")).toString(),
                 QStringLiteral("applied"));
        QVERIFY(m_simA->WaitForPacket(
            [&](const QJsonObject& p) { return p.value(QStringLiteral("inputGain")).toInt() == step; },
            TIMEOUT_MS, from));
        const QList<QJsonObject> sent = SetControls(*m_simA, from);
        for (const QJsonObject& packet : sent) QCOMPARE(packet.value(QStringLiteral("inputGain")).toInt(), int(step));
        QVERIFY(SetControls(*m_simB, 0).isEmpty());
    }

    // From another computer with a view token: the tallies, and no control.
    void tallyWithAViewToken() {
        Browser tablet;
        const QString problem = tablet.Start(SIM_B_HOST, QStringLiteral("en-GB"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString page = QStringLiteral("http://%1:%2/").arg(E2eLab::HostAddress(E2eLab::APP_HOST), PORT);
        QVERIFY(tablet.Do({QStringLiteral("get"), page}));
        QVERIFY2(tablet.Wait(QStringLiteral("#token-label"), QStringLiteral("Token")), qPrintable(tablet.Error()));
        QVERIFY(tablet.Do({QStringLiteral("type"), QStringLiteral("#token"), QStringLiteral("nonsense")}));
        QVERIFY(tablet.Do({QStringLiteral("click"), QStringLiteral("#token-submit")}));
        QVERIFY2(tablet.Wait(QStringLiteral("#token-problem"), QStringLiteral("The token was not accepted.")),
                 qPrintable(tablet.Error()));
        QVERIFY(tablet.Do({QStringLiteral("type"), QStringLiteral("#token"), m_viewToken}));
        QVERIFY(tablet.Do({QStringLiteral("click"), QStringLiteral("#token-submit")}));
        QVERIFY2(tablet.Wait(QStringLiteral(".tile[data-unit=\"%1\"] .tile-name").arg(IdOf(SIM_A_HOST)),
                             QStringLiteral("Booth A")),
                 qPrintable(tablet.Error()));
        const QString tile = QStringLiteral(".tile[data-unit=\"%1\"] ").arg(IdOf(SIM_A_HOST));
        QCOMPARE(tablet.Text(tile + QStringLiteral(".tile-talkback")), QStringLiteral("Talkback off"));
        QCOMPARE(tablet.Text(tile + QStringLiteral(".tile-alive")), QStringLiteral("Answering"));
        QJsonValue controls;
        QVERIFY(tablet.Do({QStringLiteral("texts"), QStringLiteral("main:not([hidden]) button, main:not([hidden]) input, main:not([hidden]) select")}, &controls));
        QCOMPARE(controls.toArray().size(), 0);
        // A press elsewhere shows on the tile at once.
        QProcess held;
        held.start(E2eLab::ExecProgram(),
                   E2eLab::ExecArguments(E2eLab::APP_HOST,
                                         {QStringLiteral("curl"), QStringLiteral("-s"), QStringLiteral("-X"),
                                          QStringLiteral("POST"), QStringLiteral("--data-binary"),
                                          QStringLiteral(R"({"button": "talkback", "hold_ms": 600000})"),
                                          QStringLiteral("http://127.0.0.1:%1%2/press").arg(PORT, UnitPath(SIM_A_HOST))}));
        QVERIFY(held.waitForStarted());
        const bool shown = tablet.Wait(tile + QStringLiteral(".tile-talkback"), QStringLiteral("Talkback on"));
        const QString classes = tablet.Attribute(tile.trimmed(), QStringLiteral("class"));
        held.kill();
        held.waitForFinished();
        QVERIFY2(shown, qPrintable(tablet.Error()));
        QVERIFY(classes.contains(u"talkback-on"));
        QVERIFY(tablet.Wait(tile + QStringLiteral(".tile-talkback"), QStringLiteral("Talkback off")));
        // The token is kept for the tab, never in the address.
        QJsonValue url;
        QVERIFY(tablet.Do({QStringLiteral("url")}, &url));
        QCOMPARE(url.toString(), page);
    }

private:
    QTemporaryDir m_config;
    std::unique_ptr<E2eSimProcess> m_simA;
    std::unique_ptr<E2eSimProcess> m_simB;
    QProcess m_serve;
    QString m_viewToken;
    Browser m_operator;
    qsizetype m_loadedAt = 0;
};

int main(int argc, char* argv[]) { return RunE2eTests<tst_WebRemoteEndToEnd>(argc, argv); }

#include "tst_WebRemoteEndToEnd.moc"
