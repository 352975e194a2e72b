// The whole program as an operator runs it, end to end on this machine: the
// real binary on an X server of its own with a simulated unit on a loopback
// address (added by address, its panel open), an OSC subscriber and a kelmctl
// command against the unit, then closed as a user closes it. In the sanitizer
// pass LeakSanitizer checks the program and kelmctl at their exit: anything
// of ours left unfreed ends them with a failure, and this test with them.
#include <QDir>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <memory>
#include <vector>

#include "Common/ManualUnits.h"
#include "Common/Settings.h"
#include "MainPage/OpenPanelMemory.h"
#include "Platform/SettingsStore.h"
#include "Services/OscMessage.h"
#include "Services/OscSettings.h"
#include "support/E2eSimProcess.h"
#include "support/E2eWindow.h"
#include "support/UdpTestPorts.h"

using namespace KelmControl;
using namespace KelmControl::Tests;
using Services::OscMessage;

namespace {

constexpr int WAIT_MS = 30000;
const QString UNIT_NAME = QStringLiteral("Leak A");
const QString UNIT_OSC_NAME = QStringLiteral("Leak_A");

QString KelmctlPath() {
    return qEnvironmentVariable("KELM_BINARY_DIR") + QStringLiteral("/tools/kelmctl/kelmctl");
}

}  // namespace

class tst_ProgramOnXServer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QString m_unitAddress;
    QString m_windowPort;
    QString m_kelmctlPort;
    quint16 m_oscPort = 0;
    E2eSimProcess m_sim;
    E2eWindow m_window;
    QUdpSocket m_subscriber;
    QList<OscMessage> m_feedback;

    QString UnitId() const { return m_unitAddress + QStringLiteral(":41161"); }

    // The window's and kelmctl's settings are their own (each hears the
    // unit on a port of its own); the data folder, with the show log, is shared.
    QProcessEnvironment Environment(const QString& config) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(config));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           m_home.filePath(QStringLiteral("data")));
        return environment;
    }
    void WriteSettings(const QString& config, const QString& multicastPort, bool window) const {
        QDir().mkpath(m_home.filePath(config + QStringLiteral("/KelmControl")));
        Platform::QSettingsStore store(
            m_home.filePath(config + QStringLiteral("/KelmControl/KelmControl.conf")));
        store.Set(Common::Settings::keyMulticastPort, multicastPort);
        if (!window) return;
        store.Set(Common::Settings::keyManualUnits,
                  Common::FormatManualUnits(
                      {Common::ManualUnit{Platform::HostName(m_unitAddress), UNIT_NAME}}));
        // The unit's panel opens as soon as the unit is listed, as after a restart.
        store.Set(OpenPanelMemory::keyOpenPanels,
                  QStringLiteral("[\"%1\"]").arg(UnitId()));
        Services::OscSettings osc;
        osc.Enabled = true;
        osc.Port = m_oscPort;
        osc.Write(store);
    }

    void SendOsc(const OscMessage& message) {
        m_subscriber.writeDatagram(message.Encode(), QHostAddress::LocalHost, m_oscPort);
    }
    void ReadFeedback() {
        while (m_subscriber.hasPendingDatagrams()) {
            const auto decoded = OscMessage::Decode(m_subscriber.receiveDatagram().data());
            if (const auto* messages = std::get_if<std::vector<OscMessage>>(&decoded)) {
                for (const OscMessage& m : *messages) m_feedback << m;
            }
        }
    }
    bool WaitForFeedback(const QString& path, const QVariant& value = {}) {
        return QTest::qWaitFor(
            [&] {
                ReadFeedback();
                for (const OscMessage& m : m_feedback) {
                    if (m.Path == path &&
                        (!value.isValid() || (!m.Arguments.isEmpty() && m.Arguments[0] == value)))
                        return true;
                }
                return false;
            },
            WAIT_MS);
    }

private slots:
    void initTestCase() {
        for (const char* tool : {"Xvfb", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QSKIP(qPrintable(
                    QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(tool)));
            }
        }
        // Sockets on loopback, asking no proxy (whose lookup runs on a thread of Qt's).
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(m_home.isValid());
        m_windowPort = Testing::FreeUdpPort();
        m_kelmctlPort = Testing::FreeUdpPort();
        m_oscPort = Testing::FreeUdpPort().toUShort();
        // The simulator ends at once when its address's port is taken: another address then.
        bool started = false;
        for (int attempt = 0; attempt < 8 && !started; ++attempt) {
            m_unitAddress = Testing::RandomLoopbackAddress();
            started = m_sim.StartHere(
                {QStringLiteral("--unit"),
                 QStringLiteral("A@%1,instance=%2,nopublish").arg(m_unitAddress, UNIT_NAME),
                 QStringLiteral("--report-to"), QStringLiteral("127.0.0.1:") + m_windowPort,
                 QStringLiteral("--report-to"), QStringLiteral("127.0.0.1:") + m_kelmctlPort});
        }
        QVERIFY2(started, qPrintable(m_sim.Errors()));
        QVERIFY(m_sim.Control(QStringLiteral("set A input line")));
        QVERIFY(m_sim.Control(QStringLiteral("set A talkback-mutes-pgm off")));
        WriteSettings(QStringLiteral("config"), m_windowPort, true);
        WriteSettings(QStringLiteral("config-kelmctl"), m_kelmctlPort, false);
        m_subscriber.setProxy(QNetworkProxy::NoProxy);
        QVERIFY(m_subscriber.bind(QHostAddress::LocalHost, 0));
    }

    void cleanupTestCase() {
        m_window.Stop();
        m_sim.Stop();
    }

    void theWindowOpensTheUnitsPanel() {
        QVERIFY2(m_window.StartDisplay(), "the X server does not start");
        // The daemon's DNS-SD, or none: the unit is reached by its address alone.
        QVERIFY2(m_window.Start(Environment(QStringLiteral("config")),
                                {QStringLiteral("--dnssd-backend"), QStringLiteral("daemon")}),
                 "the application does not start");
        QVERIFY2(m_window.WaitFor(
                     QStringLiteral("/textDeviceName"),
                     [](const E2eWindow::Widget& w) { return w.Text.contains(UNIT_NAME); },
                     WAIT_MS),
                 "no panel for the unit");
        QVERIFY2(m_window.WaitFor(
                     QStringLiteral("/comboInputSel"),
                     [](const E2eWindow::Widget& w) { return w.Text == QLatin1String("Line"); },
                     WAIT_MS),
                 "the panel does not show the unit's input");
    }

    void anOscClientSubscribesAndChangesTheUnit() {
        SendOsc({QStringLiteral("/kelm/subscribe"), "i", {int(m_subscriber.localPort())}});
        QVERIFY2(WaitForFeedback(QStringLiteral("/kelm/subscribed")), "OSC does not answer");
        SendOsc({QStringLiteral("/kelm/") + UNIT_OSC_NAME + QStringLiteral("/talkback_mutes_program"),
                 "i",
                 {1}});
        QVERIFY2(WaitForFeedback(QStringLiteral("/kelm/") + UNIT_OSC_NAME +
                                     QStringLiteral("/talkback_mutes_program"),
                                 1),
                 "the OSC change is not confirmed");
    }

    void kelmctlChangesTheUnitBesideTheWindow() {
        QProcess kelmctl;
        kelmctl.setProcessEnvironment(Environment(QStringLiteral("config-kelmctl")));
        kelmctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        kelmctl.start(KelmctlPath(),
                      {QStringLiteral("set"), m_unitAddress, QStringLiteral("input=mic"),
                       QStringLiteral("--address"), m_unitAddress, QStringLiteral("--wait"),
                       QStringLiteral("20"), QStringLiteral("--timeout"), QStringLiteral("20"),
                       QStringLiteral("--dnssd-backend"), QStringLiteral("daemon")});
        QVERIFY(kelmctl.waitForFinished(120000));
        // Under LeakSanitizer a leak at kelmctl's exit ends it with a failure too.
        QCOMPARE(kelmctl.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kelmctl.exitCode(), 0);
        // The window sees the change in a status and finds kelmctl's entry in the
        // shared show log; the subscriber is told.
        QVERIFY2(m_window.WaitFor(
                     QStringLiteral("/comboInputSel"),
                     [](const E2eWindow::Widget& w) {
                         return w.Text == QLatin1String("Mic") &&
                                w.ToolTip.contains(QLatin1String("Changed by kelmctl at"));
                     },
                     WAIT_MS),
                 "the panel does not name kelmctl");
        QVERIFY2(WaitForFeedback(QStringLiteral("/kelm/") + UNIT_OSC_NAME +
                                     QStringLiteral("/input"),
                                 QStringLiteral("mic")),
                 "the subscriber is not told of kelmctl's change");
    }

    // Closed as a user closes it (SIGTERM): the graph goes whole, and nothing
    // of ours is left for LeakSanitizer to report.
    void aNormalCloseLeavesNothingBehind() {
        QVERIFY2(m_window.Stop(), "the application did not end when asked");
        QVERIFY2(m_window.ExitStatus() == QProcess::NormalExit && m_window.ExitCode() == 0,
                 "the application ended with a failure (a LeakSanitizer report, if any, is "
                 "above)");
    }
};

QTEST_GUILESS_MAIN(tst_ProgramOnXServer)
#include "tst_ProgramOnXServer.moc"
