// The OSC service of `kelmctl serve` driven by liblo's own tools, as a
// control surface would: oscsend changes a simulated unit, oscdump hears
// the feedback of a subscription.

#include <QNetworkDatagram>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

#include "E2eKelmctl.h"
#include "E2eModelGraph.h"
#include "Services/GainDecibels.h"
#include "Services/OscMessage.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"

using namespace KelmControl;
using namespace KelmControl::Tests;

namespace {

constexpr int SIM_HOST = 2;
constexpr int TIMEOUT_MS = 15000;
const QString OSC_PORT = QStringLiteral("9000");
const QString FEEDBACK_PORT = QStringLiteral("9100");

QString AddressA() { return E2eLab::HostAddress(SIM_HOST); }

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
        QVERIFY(OscSend({QStringLiteral("/kelm/subscribe"), QStringLiteral("i"), FEEDBACK_PORT}));
        QByteArray dump;
        const auto heard = [&](const QByteArray& line) {
            return QTest::qWaitFor(
                [&] {
                    dump += m_dump.readAllStandardOutput();
                    return dump.contains(line);
                },
                TIMEOUT_MS);
        };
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
        QVERIFY(client.bind(QHostAddress::LocalHost, 0));
        m_sim->ClearPackets();
        const Services::OscMessage bad{
            QStringLiteral("/kelm/Booth_A/input"), "s", {QStringLiteral("usb")}};
        client.writeDatagram(bad.Encode(), QHostAddress::LocalHost, OSC_PORT.toUShort());
        QVERIFY(QTest::qWaitFor([&] { return client.hasPendingDatagrams(); }, TIMEOUT_MS));
        const auto decoded = Services::OscMessage::Decode(client.receiveDatagram().data());
        const auto& messages = std::get<std::vector<Services::OscMessage>>(decoded);
        QCOMPARE(messages.front().Path, QStringLiteral("/kelm/error"));
        QVERIFY(
            messages.front().Arguments[0].toString().contains(QStringLiteral("line|mic|phantom")));
        QTest::qWait(300);
        QVERIFY(m_sim->PacketsOf(QStringLiteral("A"), QStringLiteral("SetControl")).isEmpty());
    }

private:
    std::unique_ptr<E2eSimProcess> m_sim;
    QProcess m_serve;
    QProcess m_dump;
};

int main(int argc, char* argv[]) { return RunE2eTests<tst_OscEndToEnd>(argc, argv); }

#include "tst_OscEndToEnd.moc"
