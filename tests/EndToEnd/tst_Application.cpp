// The whole application as a new user meets it: the real binary in an X
// server, two simulated units in the network lab, driven with the mouse.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/PackageVersion.h"
#include "Platform/SettingsStore.h"
#include "Services/GainDecibels.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"

using namespace KelmControl::Tests;

namespace {

constexpr int UI_TIMEOUT_MS = 20000;
constexpr int PACKET_TIMEOUT_MS = 10000;
constexpr int UNIT_GAIN = 200;

const QString UNIT_A_ID = E2eLab::HostAddress(2) + QStringLiteral(":41161");
// OSC from unit B's host, as a control surface on the LAN would send it.
const QString OSC_PORT = QStringLiteral("9010");
constexpr int OSC_HOST = 3;
constexpr int OSC_BURST = 200000;
const QString UNIT_B_ID = E2eLab::HostAddress(3) + QStringLiteral(":41161");

// One widget as the application's probe reports it.
struct Widget {
    // Tests match only the end of this path, so parents may change without breaking them.
    QString Path;
    QString Class;
    // Screen coordinates: they go unchanged to xdotool's mousemove and into the screenshot's crop.
    QRect Rect;
    QString Text;
    // Empty when the probe gives no "checked" entry. An empty value equals neither true nor false,
    // so a wait for either state cannot be met by a widget without one.
    std::optional<bool> Checked;

    QPoint Centre() const { return Rect.center(); }
};

// The raw gain of 7.5 dB, the burst's last value.
int OscLastRaw() { return KelmControl::Services::RawFromGainDb(7.5); }

// The gain text the panel shows for a raw gain byte: percent, then decibels with one decimal.
QString GainText(int raw) {
    const double percent = raw * 100.0 / 255.3;
    // The label is compared as exact text, so the rounding to one decimal matters: raw 0 gives
    // "-18.0" and raw 200 gives "10.2".
    return QString::number(percent * 36.0 / 100.0 - 18.0, 'f', 1);
}

}  // namespace

class tst_Application : public QObject {
    Q_OBJECT

private:
    // Holds the settings and the probe file. It is declared before the processes, so it is
    // destroyed, and its directory removed, after them.
    QTemporaryDir m_home;
    QProcess m_xvfb;
    QString m_display;
    QProcess m_app;
    QString m_probePath;
    std::unique_ptr<E2eSimProcess> m_simA;
    std::unique_ptr<E2eSimProcess> m_simB;

    // Reads the probe file afresh on each call, so the result is a snapshot. A file that is
    // missing or does not parse gives an empty list, which WaitFor treats as "not yet" and polls
    // again.
    QList<Widget> Widgets() const {
        QFile file(m_probePath);
        if (!file.open(QIODevice::ReadOnly)) return {};
        QList<Widget> widgets;
        for (const QJsonValue& value :
             QJsonDocument::fromJson(file.readAll()).object()[QLatin1String("widgets")].toArray()) {
            const QJsonObject o = value.toObject();
            Widget w{o[QLatin1String("path")].toString(), o[QLatin1String("class")].toString(),
                     QRect(o[QLatin1String("x")].toInt(), o[QLatin1String("y")].toInt(),
                           o[QLatin1String("width")].toInt(), o[QLatin1String("height")].toInt()),
                     o[QLatin1String("text")].toString(), std::nullopt};
            if (o.contains(QLatin1String("checked")))
                w.Checked = o[QLatin1String("checked")].toBool();
            widgets << w;
        }
        return widgets;
    }
    // The first widget whose path ends with the suffix.
    std::optional<Widget> Find(const QString& suffix) const {
        for (const Widget& w : Widgets()) {
            if (w.Path.endsWith(suffix)) return w;
        }
        return std::nullopt;
    }
    // Polls until a widget with the suffix exists and meets the condition, and returns the very
    // snapshot that met it, so callers can check its other fields without reading the probe again.
    // Returns nothing after UI_TIMEOUT_MS, even if the widget was found but never met the
    // condition.
    std::optional<Widget> WaitFor(const QString& suffix,
                                  const std::function<bool(const Widget&)>& condition) const {
        std::optional<Widget> found;
        const bool met = QTest::qWaitFor(
            [&] {
                found = Find(suffix);
                return found && condition(*found);
            },
            UI_TIMEOUT_MS);
        return met ? found : std::nullopt;
    }
    bool PanelShown() const {
        for (const Widget& w : Widgets()) {
            if (w.Class == QLatin1String("KelmControl::View::KelmPanel")) return true;
        }
        return false;
    }

    // Runs one xdotool command to its end, so consecutive calls reach the X server in order.
    // DISPLAY is set for the child only and points at the private server, which keeps the pointer
    // of the developer's own desktop out of it. A tool that fails to start, hangs for 5 s or exits
    // non-zero gives false.
    bool Xdo(const QStringList& arguments) const {
        QProcess xdo;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        xdo.setProcessEnvironment(environment);
        xdo.start(QStringLiteral("xdotool"), arguments);
        return xdo.waitForFinished(5000) && xdo.exitCode() == 0;
    }
    bool MoveTo(QPoint point) const {
        return Xdo(
            {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
    }
    bool ClickAt(QPoint point) const {
        return MoveTo(point) && Xdo({QStringLiteral("click"), QStringLiteral("1")});
    }

    bool StartXvfb() {
        // The server takes the lowest free display itself (its lock file is
        // the arbiter) and names it: labs that run at once never share one.
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1280x800x24"),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_xvfb.waitForStarted(5000)) return false;
        QByteArray named;
        const bool told = QTest::qWaitFor(
            [&] {
                named += m_xvfb.readAllStandardOutput();
                return named.contains('\n') || m_xvfb.state() == QProcess::NotRunning;
            },
            10000);
        bool number = false;
        named.trimmed().toInt(&number);
        if (!told || !number || m_xvfb.state() != QProcess::Running) return false;
        m_display = QStringLiteral(":") + QString::fromLatin1(named.trimmed());
        return true;
    }

    // Crops the root window to the application's frame, or keeps the whole screen if the probe
    // does not list the frame. A failing check in here marks the running test as failed but
    // returns only from this helper, so the caller carries on.
    void SaveScreenshot(const QString& name) const {
        const auto window = Find(QStringLiteral("rootFrame"));
        const QString directory = qEnvironmentVariable("KELM_ARTIFACTS", QDir::tempPath());
        QDir().mkpath(directory);
        // The back end is part of the name, so runs with different back ends do not overwrite each
        // other's pictures. Passing all three values in one arg() call keeps a percent sign in the
        // directory from being taken as a placeholder.
        const QString file = QStringLiteral("%1/%2-%3.png").arg(directory, name, E2eLab::Backend());
        QStringList arguments{QStringLiteral("-display"), m_display, QStringLiteral("-window"),
                              QStringLiteral("root")};
        if (window) {
            arguments << QStringLiteral("-crop")
                      << QStringLiteral("%1x%2+%3+%4")
                             .arg(window->Rect.width())
                             .arg(window->Rect.height())
                             .arg(window->Rect.x())
                             .arg(window->Rect.y());
        }
        arguments << file;
        QProcess import;
        import.start(QStringLiteral("import"), arguments);
        QVERIFY2(import.waitForFinished(10000) && import.exitCode() == 0,
                 qPrintable(import.readAllStandardError()));
        qInfo("screenshot: %s", qPrintable(file));
    }

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        for (const char* tool : {"Xvfb", "xdotool", "import"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QSKIP(qPrintable(
                    QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(tool)));
            }
        }
        const QString binary =
            qEnvironmentVariable("KELM_BINARY_DIR") + QStringLiteral("/src/kelmcontrol");
        if (!QFileInfo(binary).isExecutable())
            QSKIP(qPrintable(QStringLiteral("no application at ") + binary));
        QVERIFY(m_home.isValid());
        QVERIFY2(StartXvfb(), "the X server does not start");

        const QString backend = E2eLab::Backend();
        m_simA = std::make_unique<E2eSimProcess>();
        m_simB = std::make_unique<E2eSimProcess>();
        QVERIFY2(m_simA->Start(2, {QStringLiteral("--unit"),
                                   QStringLiteral("A@%1,instance=Commentary 1,firmware=3.4")
                                       .arg(E2eLab::HostAddress(2)),
                                   QStringLiteral("--dnssd-backend"), backend}),
                 qPrintable(m_simA->Errors()));
        QVERIFY2(m_simB->Start(
                     3, {QStringLiteral("--unit"),
                         QStringLiteral("B@%1,instance=Talkback booth").arg(E2eLab::HostAddress(3)),
                         QStringLiteral("--dnssd-backend"), backend}),
                 qPrintable(m_simB->Errors()));
        QVERIFY(m_simA->Control(QStringLiteral("set A gain %1").arg(UNIT_GAIN)));

        // A user starting it for the first time: no settings yet but OSC,
        // which a facility turns on for its control surfaces.
        {
            KelmControl::Platform::QSettingsStore store(
                m_home.filePath(QStringLiteral("config/%1/%1.conf")
                                    .arg(QLatin1String(KelmControl::Platform::PackageVersion::DisplayName))));
            store.Set(QStringLiteral("oscEnabled"), QStringLiteral("true"));
            store.Set(QStringLiteral("oscPort"), OSC_PORT);
            store.Set(QStringLiteral("oscAllowLan"), QStringLiteral("true"));
            store.Set(QStringLiteral("oscAllowedClients"), E2eLab::HostAddress(OSC_HOST));
        }
        m_probePath = m_home.filePath(QStringLiteral("probe.json"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("KELM_UI_PROBE"), m_probePath);
        m_app.setProcessEnvironment(environment);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(binary, {QStringLiteral("--dnssd-backend"), backend});
        QVERIFY2(m_app.waitForStarted(10000), "the application does not start");
    }

    // Also runs after initTestCase has skipped or failed, hence the state checks; resetting an
    // empty pointer does nothing. The application goes first, while its X server and units still
    // exist, and is killed if it ignores terminate for 5 s.
    void cleanupTestCase() {
        if (m_app.state() != QProcess::NotRunning) {
            m_app.terminate();
            if (!m_app.waitForFinished(5000)) m_app.kill();
            m_app.waitForFinished(5000);
        }
        m_simA.reset();
        m_simB.reset();
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            m_xvfb.waitForFinished(5000);
        }
    }

    void listsBothUnits() {
        const auto a = WaitFor(QStringLiteral("/") + UNIT_A_ID, [](const Widget&) { return true; });
        QVERIFY2(a, "the first unit is not listed");
        QCOMPARE(a->Text, QStringLiteral("Commentary 1"));
        // Comparing with an optional holding false also requires that the row reports a check
        // state at all.
        QCOMPARE(a->Checked, std::optional<bool>(false));
        const auto b = WaitFor(QStringLiteral("/") + UNIT_B_ID, [](const Widget&) { return true; });
        QVERIFY2(b, "the second unit is not listed");
        QCOMPARE(b->Text, QStringLiteral("Talkback booth"));
        QVERIFY(!PanelShown());
    }

    void tickingOpensThePanelWithFirmwareAndGain() {
        // Looked up without waiting, since listsBothUnits has already waited for this row.
        const auto row = Find(QStringLiteral("/") + UNIT_A_ID);
        QVERIFY(row);
        // The check box's indicator sits at the row's left edge.
        QVERIFY(ClickAt(QPoint(row->Rect.x() + 8, row->Centre().y())));
        QVERIFY2(WaitFor(QStringLiteral("/") + UNIT_A_ID,
                         [](const Widget& w) { return w.Checked == true; }),
                 "the row is not ticked");
        QVERIFY2(
            WaitFor(QStringLiteral("/textDeviceName"),
                    [](const Widget& w) { return w.Text.contains(QLatin1String("Commentary 1")); }),
            "no panel for the unit");
        QVERIFY2(
            WaitFor(QStringLiteral("/gainText"),
                    [](const Widget& w) { return w.Text == GainText(UNIT_GAIN); }),
            qPrintable(
                QStringLiteral("the panel does not show the gain %1").arg(GainText(UNIT_GAIN))));
        SaveScreenshot(QStringLiteral("main"));

        const auto info = Find(QStringLiteral("/butInfo"));
        QVERIFY(info);
        QVERIFY(ClickAt(info->Centre()));
        // The info table's fifth row is the firmware.
        QVERIFY2(WaitFor(QStringLiteral("/infoValue4"),
                         [](const Widget& w) { return w.Text.contains(QLatin1String("3.4")); }),
                 "the panel does not show the firmware");
        // Clicks the position found before the info table opened, so the button must not move when
        // it does. The wait that follows matters to the next test, which looks the dial up without
        // waiting.
        QVERIFY(ClickAt(info->Centre()));
        QVERIFY(WaitFor(QStringLiteral("/gainDial"), [](const Widget&) { return true; }));
    }

    void turningTheDialChangesTheUnitsGain() {
        const auto dial = Find(QStringLiteral("/gainDial"));
        QVERIFY(dial);
        const QPoint centre = dial->Centre();
        // A third of the shorter side keeps the pointer inside the dial: 90 by 120 pixels gives
        // 30.
        const int radius = std::min(dial->Rect.width(), dial->Rect.height()) / 3;
        // The number of packets logged so far. Starting the search there keeps an earlier control
        // packet from passing for the effect of this turn.
        const qsizetype from = m_simA->Packets().size();
        // Grab the knob at the top and turn it anticlockwise, towards nine o'clock.
        QVERIFY(MoveTo(centre - QPoint(0, radius)));
        QVERIFY(Xdo({QStringLiteral("mousedown"), QStringLiteral("1")}));
        for (int step = 1; step <= 6; ++step) {
            // Each step adds 7.5 degrees, from 97.5 up to 135. Screen y grows downwards, hence the
            // minus before the sine: with a radius of 30 the last step lands 21 pixels left of and
            // 21 above the centre.
            const double angle =
                M_PI / 2 + step * (M_PI / 4) / 6;  // from straight up towards upper left
            QVERIFY(MoveTo(centre + QPoint(static_cast<int>(radius * std::cos(angle)),
                                           -static_cast<int>(radius * std::sin(angle)))));
            // Spreads the drag over at least 300 ms instead of one jump.
            QTest::qWait(50);
        }
        QVERIFY(Xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QVERIFY2(m_simA->WaitForPacket(
                     [](const QJsonObject& p) {
                         return p[QLatin1String("command")].toString() ==
                                    QLatin1String("SetControl") &&
                                p[QLatin1String("valid")].toBool() &&
                                p[QLatin1String("inputGain")].toInt() < UNIT_GAIN;
                     },
                     PACKET_TIMEOUT_MS, from),
                 "the unit's gain did not go down");
    }

    void pressingProgramReachesTheUnit() {
        const auto program = Find(QStringLiteral("/butProgram"));
        QVERIFY(program);
        const qsizetype from = m_simA->Packets().size();
        QVERIFY(MoveTo(program->Centre()));
        QVERIFY(Xdo({QStringLiteral("mousedown"), QStringLiteral("1")}));
        // The button stays down while waiting, as the packet has to report the pressed state. The
        // result is kept and checked only after the release, so a timeout does not leave the mouse
        // button held for the next test.
        const bool pressed = m_simA->WaitForPacket(
            [](const QJsonObject& p) {
                return p[QLatin1String("command")].toString() == QLatin1String("SetControl") &&
                       p[QLatin1String("programState")].toBool();
            },
            PACKET_TIMEOUT_MS, from);
        QVERIFY(Xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QVERIFY2(pressed, "the press did not reach the unit");
    }

    void closingThePanelUnticksTheUnit() {
        const auto close = Find(QStringLiteral("/buttonClose"));
        QVERIFY(close);
        QVERIFY(ClickAt(close->Centre()));
        QVERIFY2(WaitFor(QStringLiteral("/") + UNIT_A_ID,
                         [](const Widget& w) { return w.Checked == false; }),
                 "the row is still ticked");
        QVERIFY(QTest::qWaitFor([&] { return !PanelShown(); }, UI_TIMEOUT_MS));
        // Closing the panel must not end the application.
        QCOMPARE(m_app.state(), QProcess::Running);
    }

    // 200,000 OSC gain messages from another host: the window keeps
    // painting its probe (a frozen one writes nothing) and the unit ends on
    // the last value sent.
    void oscBurstLeavesTheWindowResponsive() {
        const qsizetype from = m_simA->Packets().size();
        QProcess burst;
        burst.start(E2eLab::ExecProgram(),
                    E2eLab::ExecArguments(
                        OSC_HOST, {QStringLiteral("/usr/bin/python3"),
                                   qEnvironmentVariable("KELM_SOURCE_DIR") +
                                       QStringLiteral("/tests/EndToEnd/lab/osc-client.py"),
                                   QStringLiteral("burst"), E2eLab::HostAddress(1), OSC_PORT,
                                   QStringLiteral("/kelm/Commentary_1/gain_db"),
                                   QString::number(OSC_BURST), QStringLiteral("7.5")}));
        QVERIFY(burst.waitForStarted());
        // The probe replaces its file each time it writes (every 200 ms on the
        // UI thread): count the replacements while the burst lasts.
        int writes = 0;
        ino_t last = 0;
        while (burst.state() != QProcess::NotRunning) {
            struct stat info {};
            if (::stat(m_probePath.toLocal8Bit().constData(), &info) == 0 && info.st_ino != last) {
                if (last != 0) ++writes;
                last = info.st_ino;
            }
            burst.waitForFinished(10);
        }
        const QByteArray took = burst.readAllStandardOutput().trimmed();
        const bool landed = m_simA->WaitForPacket(
            [](const QJsonObject& p) {
                return p[QLatin1String("command")].toString() == QLatin1String("SetControl") &&
                       p[QLatin1String("inputGain")].toInt() == OscLastRaw();
            },
            PACKET_TIMEOUT_MS, from);
        qInfo("%d OSC messages in %s s; the window wrote its probe %d times meanwhile", OSC_BURST,
              took.constData(), writes);
        QVERIFY2(landed, "the last value did not reach the unit");
        QVERIFY2(writes >= 2, qPrintable(QString::number(writes)));
        QCOMPARE(m_app.state(), QProcess::Running);
    }
};

int main(int argc, char* argv[]) {
    return E2eLab::Main(argc, argv, [](int c, char* v[]) {
        // A core application is enough, since the widgets live in the other process. The test
        // object is declared after it and so is destroyed first, while the application object
        // still exists.
        QCoreApplication application(c, v);
        tst_Application test;
        return QTest::qExec(&test, c, v);
    });
}

#include "tst_Application.moc"
