// A connection to a simulated unit over the lab's network: requests and
// control packets as the unit receives them, and the status and info it
// reports as the connection decodes them.

#include <QTest>
#include <QThread>
#include <atomic>

#include "E2eModelGraph.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"

using namespace KelmControl;
using namespace KelmControl::Tests;
using Model::EButtonMode;
using Model::EInputSel;

namespace {

constexpr int SIM_HOST = 2;
constexpr int DISCOVERY_TIMEOUT_MS = 10000;
constexpr int PACKET_TIMEOUT_MS = 5000;
// Not alive within 8 s of the last status, checked once a second.
constexpr int LIVENESS_TIMEOUT_MS = 12000;

QString AddressA() { return E2eLab::HostAddress(SIM_HOST); }
QString AppSender() { return E2eLab::HostAddress(E2eLab::APP_HOST) + QStringLiteral(":6111"); }

bool IsFrom(const QJsonObject& packet, const QString& command) {
    return packet.value(QLatin1String("unit")).toString() == QLatin1String("A") &&
           packet.value(QLatin1String("command")).toString() == command &&
           packet.value(QLatin1String("sender")).toString() == AppSender();
}

// Liveness changes are the status-changed events raised on the UI thread
// (status and info changes come on the delivery thread).
class LivenessEvents {
public:
    explicit LivenessEvents(Model::IKelmDevice& device) : m_device(device) {
        m_subscription =
            device.OnStatusChanged().Subscribe([this](void*, const Model::StatusChange& parts) {
                if (parts.testFlag(Model::EStatusPart::Liveness) &&
                    QThread::currentThread() == QCoreApplication::instance()->thread())
                    ++m_count;
            });
    }
    ~LivenessEvents() { m_device.OnStatusChanged().Unsubscribe(m_subscription); }
    LivenessEvents(const LivenessEvents&) = delete;
    LivenessEvents& operator=(const LivenessEvents&) = delete;
    int Count() const { return m_count.load(); }

private:
    Model::IKelmDevice& m_device;
    std::atomic<int> m_count{0};
    Platform::SubscriptionId m_subscription = 0;
};

}  // namespace

class tst_ConnectionEndToEnd : public QObject {
    Q_OBJECT

private slots:
    // One application side for all tests; a fresh simulated unit for each,
    // on the same address, so that every test starts from the unit's defaults.
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        qInfo("DNS-SD back end: %s", qPrintable(E2eLab::Backend()));
        m_graph = std::make_unique<E2eModelGraph>();
        m_graph->Start();
    }

    void cleanupTestCase() { m_graph.reset(); }

    void init() {
        m_sim = std::make_unique<E2eSimProcess>();
        QVERIFY2(m_sim->Start(SIM_HOST, {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                                         QStringLiteral("--unit"),
                                         QStringLiteral("A@%1,firmware=2.10").arg(AddressA())}),
                 qPrintable(m_sim->Errors()));
        QVERIFY2(m_graph->WaitForUnit(UnitId(AddressA()), DISCOVERY_TIMEOUT_MS),
                 "the unit was not discovered");
    }

    void cleanup() {
        if (m_device) m_device->Detach();
        m_device.reset();
        m_sim.reset();
    }

    // Opening sends an info request and a keepalive; the firmware text and the
    // multicast values come back, and the status decodes to the unit's state.
    void openingExchangesInfoAndStatus() {
        QVERIFY(m_sim->Control(QStringLiteral("set A gain 77")));
        QVERIFY(m_sim->Control(QStringLiteral("set A input mic")));
        QVERIFY(m_sim->Control(QStringLiteral("set A talkback-mode cough")));
        QVERIFY(m_sim->Control(QStringLiteral("set A cue-limited off")));
        m_device = m_graph->Open(QStringLiteral("A"), UnitId(AddressA()));
        QVERIFY(m_device);

        QVERIFY(m_sim->WaitForPacket([](const QJsonObject& p) { return IsFrom(p, "GetInfo"); },
                                     PACKET_TIMEOUT_MS));
        QVERIFY(m_sim->WaitForPacket([](const QJsonObject& p) { return IsFrom(p, "GetStatus"); },
                                     PACKET_TIMEOUT_MS));
        QTRY_COMPARE_WITH_TIMEOUT(m_device->FirmwareVersion(), QStringLiteral("v2.10"),
                                  PACKET_TIMEOUT_MS);
        QCOMPARE(m_device->MulticastIp().DisplayName(), QStringLiteral("239.254.50.123"));
        QCOMPARE(m_device->MulticastPort(), QStringLiteral("6111"));
        QTRY_VERIFY_WITH_TIMEOUT(m_device->Status().IsValid(), PACKET_TIMEOUT_MS);
        const Model::IKelmStatus& status = m_device->Status();
        QCOMPARE(status.InputGain(), 77);
        QCOMPARE(status.InputType(), EInputSel::Mic);
        QCOMPARE(status.TalkbackButtonMode(), EButtonMode::Cough);
        QCOMPARE(status.ProgramButtonMode(), EButtonMode::Intelligent);
        QVERIFY(!status.CuePotLimited());
        QVERIFY(status.FeedbackPotLimited());
        // A check that lands before the first status reads not alive for a second.
        QTRY_VERIFY_WITH_TIMEOUT(m_device->Alive(), PACKET_TIMEOUT_MS);
        // The meter moves through every LED step, from below the first to above the last.
        QTRY_VERIFY_WITH_TIMEOUT(m_device->Status().MeterLevel() < 250432, PACKET_TIMEOUT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(m_device->Status().MeterLevel() > 1989252, PACKET_TIMEOUT_MS);
    }

    void setterReachesUnit_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("gain") << "gain"
                              << "inputGain" << QVariant(200);
        QTest::newRow("input type") << "input"
                                    << "inputType" << QVariant("Phantom");
        QTest::newRow("manual input control") << "manual"
                                              << "manualInputControl" << QVariant(true);
        QTest::newRow("program mode") << "program-mode"
                                      << "programButtonMode" << QVariant("AlwaysOff");
        QTest::newRow("program mutes talkback") << "program-mutes-tb"
                                                << "programMutesTb" << QVariant(true);
        QTest::newRow("program state") << "program"
                                       << "programState" << QVariant(true);
        QTest::newRow("talkback mode") << "talkback-mode"
                                       << "talkbackButtonMode" << QVariant("Latching");
        QTest::newRow("talkback mutes program") << "talkback-mutes-pgm"
                                                << "talkbackMutesPgm" << QVariant(true);
        QTest::newRow("talkback state") << "talkback"
                                        << "talkbackState" << QVariant(true);
        QTest::newRow("feedback pot") << "feedback-limited"
                                      << "feedbackPotLimited" << QVariant(false);
        QTest::newRow("cue pot") << "cue-limited"
                                 << "cuePotLimited" << QVariant(false);
    }

    // A setter sends a control packet that the unit adopts, and the next
    // status shows the new state.
    void setterReachesUnit() {
        QFETCH(QString, setting);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        m_device = m_graph->Open(QStringLiteral("A"), UnitId(AddressA()));
        QVERIFY(m_device);
        QTRY_VERIFY_WITH_TIMEOUT(m_device->Status().IsValid(), PACKET_TIMEOUT_MS);
        m_sim->ClearPackets();

        QCoro::waitFor(Apply(*m_device, setting));
        QVERIFY(m_sim->WaitForPacket([](const QJsonObject& p) { return IsFrom(p, "SetControl"); },
                                     PACKET_TIMEOUT_MS));
        const QJsonObject control = m_sim->PacketsOf("A", "SetControl").first();
        QVERIFY(control.value(QLatin1String("valid")).toBool());
        QCOMPARE(control.value(field).toVariant(), expected);
        QTRY_VERIFY_WITH_TIMEOUT(Shows(m_device->Status(), setting), PACKET_TIMEOUT_MS);
    }

    // Setters called in a burst leave as one packet at once and one more with
    // everything once the 25 ms pause is over.
    void burstOfSettersIsMerged() {
        m_device = m_graph->Open(QStringLiteral("A"), UnitId(AddressA()));
        QVERIFY(m_device);
        QTRY_VERIFY_WITH_TIMEOUT(m_device->Status().IsValid(), PACKET_TIMEOUT_MS);
        m_sim->ClearPackets();

        auto first = m_device->SetInputGain(10);
        auto second = m_device->SetInputGain(20);
        auto third = m_device->SetInputType(EInputSel::Phantom);
        auto fourth = m_device->SetProgramState(true);
        auto last = m_device->SetInputGain(30);
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(last));

        // The loop has ended; once the unit has logged the final word, it has
        // logged every control packet of the burst.
        QVERIFY(m_sim->WaitForPacket(
            [](const QJsonObject& p) {
                return IsFrom(p, "SetControl") && p.value(QLatin1String("inputGain")).toInt() == 30;
            },
            PACKET_TIMEOUT_MS));
        const QList<QJsonObject> controls = m_sim->PacketsOf("A", "SetControl");
        QCOMPARE(controls.size(), 2);
        QCOMPARE(controls[0].value(QLatin1String("inputGain")).toInt(), 10);
        QCOMPARE(controls[0].value(QLatin1String("inputType")).toString(), QStringLiteral("Line"));
        QCOMPARE(controls[0].value(QLatin1String("programState")).toBool(), false);
        QCOMPARE(controls[1].value(QLatin1String("inputGain")).toInt(), 30);
        QCOMPARE(controls[1].value(QLatin1String("inputType")).toString(),
                 QStringLiteral("Phantom"));
        QCOMPARE(controls[1].value(QLatin1String("programState")).toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_device->Status().InputGain() == 30 && m_device->Status().ProgramState(),
            PACKET_TIMEOUT_MS);
    }

    // A unit that falls silent reads not alive with one change event, and
    // alive again with one more once it answers again.
    void silencedUnitGoesAndComesBack() {
        m_device = m_graph->Open(QStringLiteral("A"), UnitId(AddressA()));
        QVERIFY(m_device);
        QTRY_VERIFY_WITH_TIMEOUT(m_device->Status().IsValid(), PACKET_TIMEOUT_MS);
        // A check that lands before the first status reads not alive for a second.
        QTRY_VERIFY_WITH_TIMEOUT(m_device->Alive(), PACKET_TIMEOUT_MS);

        LivenessEvents silent(*m_device);
        QVERIFY(m_sim->Control(QStringLiteral("silence A")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_device->Alive(), LIVENESS_TIMEOUT_MS);
        QCOMPARE(silent.Count(), 1);
        // Keepalives keep coming while the unit is silent.
        const qsizetype seen = m_sim->Packets().size();
        QVERIFY(m_sim->WaitForPacket([](const QJsonObject& p) { return IsFrom(p, "GetStatus"); },
                                     LIVENESS_TIMEOUT_MS, seen));

        LivenessEvents back(*m_device);
        const qsizetype beforeResume = m_sim->Packets().size();
        QVERIFY(m_sim->Control(QStringLiteral("resume A")));
        QTRY_VERIFY_WITH_TIMEOUT(m_device->Alive(), LIVENESS_TIMEOUT_MS);
        QCOMPARE(back.Count(), 1);
        // A unit that comes back may have restarted: its info is asked for again.
        QVERIFY(m_sim->WaitForPacket([](const QJsonObject& p) { return IsFrom(p, "GetInfo"); },
                                     PACKET_TIMEOUT_MS, beforeResume));
    }

private:
    static QCoro::Task<> Apply(ModelImpl::KelmDevice& device, const QString& setting) {
        if (setting == QLatin1String("gain")) return device.SetInputGain(200);
        if (setting == QLatin1String("input")) return device.SetInputType(EInputSel::Phantom);
        if (setting == QLatin1String("manual")) return device.SetEnableManualInputControl(true);
        if (setting == QLatin1String("program-mode")) {
            return device.SetProgramButtonMode(EButtonMode::AlwaysOff);
        }
        if (setting == QLatin1String("program-mutes-tb")) return device.SetProgramMutesTb(true);
        if (setting == QLatin1String("program")) return device.SetProgramState(true);
        if (setting == QLatin1String("talkback-mode")) {
            return device.SetTalkbackButtonMode(EButtonMode::Latching);
        }
        if (setting == QLatin1String("talkback-mutes-pgm")) return device.SetTalkbackMutesPgm(true);
        if (setting == QLatin1String("talkback")) return device.SetTalkbackState(true);
        if (setting == QLatin1String("feedback-limited"))
            return device.SetFeedbackPotLimited(false);
        return device.SetCuePotLimited(false);
    }

    static bool Shows(const Model::IKelmStatus& status, const QString& setting) {
        if (setting == QLatin1String("gain")) return status.InputGain() == 200;
        if (setting == QLatin1String("input")) return status.InputType() == EInputSel::Phantom;
        if (setting == QLatin1String("manual")) return status.ManualInputControlEnabled();
        if (setting == QLatin1String("program-mode")) {
            return status.ProgramButtonMode() == EButtonMode::AlwaysOff;
        }
        if (setting == QLatin1String("program-mutes-tb")) return status.ProgramMutesTb();
        if (setting == QLatin1String("program")) return status.ProgramState();
        if (setting == QLatin1String("talkback-mode")) {
            return status.TalkbackButtonMode() == EButtonMode::Latching;
        }
        if (setting == QLatin1String("talkback-mutes-pgm")) return status.TalkbackMutesPgm();
        if (setting == QLatin1String("talkback")) return status.TalkbackState();
        if (setting == QLatin1String("feedback-limited")) return !status.FeedbackPotLimited();
        return !status.CuePotLimited();
    }

    std::unique_ptr<E2eSimProcess> m_sim;
    std::unique_ptr<E2eModelGraph> m_graph;
    std::shared_ptr<ModelImpl::KelmDevice> m_device;
};

int main(int argc, char* argv[]) { return RunE2eTests<tst_ConnectionEndToEnd>(argc, argv); }

#include "tst_ConnectionEndToEnd.moc"
