// The engine as the front ends use it, over the real transport on loopback
// with the real connection, and a socket playing the unit that counts what
// reaches it: what each front end's change and a panel's opening put on
// the wire, and the change feed with its sources.

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTest>
#include <QUdpSocket>
#include <memory>

#include "KelmPanelViewModelImpl/KelmPanelViewModel.h"
#include "Model/ECommand.h"
#include "Services/ChangeRequest.h"
#include "Services/Engine.h"
#include "Services/OscMessage.h"
#include "Services/OscService.h"
#include "Services/PresetApplication.h"
#include "Services/UnitRegistry.h"
#include "support/EngineFakes.h"
#include "support/UdpTestPorts.h"

using namespace KelmControl;
using namespace std::chrono_literals;
using Model::EChangeResult;
using Services::ChangeEntry;
using Services::ChangeSource;

namespace {

constexpr int WAIT_MS = 10000;
// Phantom, manual, gain 0x80, talkback cough, program latching, both pots
// limited, meter 0x0F4240, program on.
const char* const STATUS = "0680211140420F80";
// The same but for the gain (0x90): what the unit's own keys do.
const char* const STATUS_GAIN_TURNED = "0690211140420F80";
// Firmware 1.2, reporting on 239.254.50.123:6111.
const char* const INFO = "0201EFFE327BEF17";

QByteArray FromUnit(const char* commandHex, const char* payloadHex) {
    return Testing::EngineFromUnit(commandHex, payloadHex);
}

// The unit: answers every GetStatus with its status and every GetInfo with
// its info; it adopts a SetControl only when told to.
class LoopbackUnit : public QObject {
public:
    explicit LoopbackUnit(quint16 appPort) : m_appPort(appPort) {
        m_socket.bind(QHostAddress::LocalHost, 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] { Read(); });
    }

    QString Port() const { return QString::number(m_socket.localPort()); }
    bool adopts = false;

    int Count(Model::ECommand command) const {
        int count = 0;
        for (const QByteArray& datagram : m_received) {
            if (datagram.size() >= 16 && datagram[10] == char(command)) ++count;
        }
        return count;
    }
    // A status the unit sends of its own accord.
    void SendStatus(const char* payloadHex) {
        m_status = QByteArray::fromHex(payloadHex);
        Send(FromUnit("0100", payloadHex));
    }

private:
    void Read() {
        while (m_socket.hasPendingDatagrams()) {
            const QByteArray datagram = m_socket.receiveDatagram().data();
            m_received << datagram;
            if (datagram.size() < 16) continue;
            switch (Model::ECommand(datagram[10])) {
                case Model::ECommand::GetStatus:
                    Send(FromUnit("0100", m_status.toHex().constData()));
                    break;
                case Model::ECommand::GetInfo:
                    Send(FromUnit("0400", INFO));
                    break;
                case Model::ECommand::SetControl:
                    if (adopts && datagram.size() == 24) {
                        // The settings half is the operator's; the meter half stays the unit's.
                        m_status = datagram.mid(16, 4) + m_status.mid(4, 3) +
                                   char((datagram[23] & char(0xC0)) | (m_status[7] & 0x3F));
                        Send(FromUnit("0100", m_status.toHex().constData()));
                    }
                    break;
                default:
                    break;
            }
        }
    }
    void Send(const QByteArray& datagram) {
        m_socket.writeDatagram(datagram, QHostAddress::LocalHost, m_appPort);
    }

    QUdpSocket m_socket;
    quint16 m_appPort;
    QByteArray m_status = QByteArray::fromHex(STATUS);
    QList<QByteArray> m_received;
};

// The engine on loopback with the unit reported by a discovery source the test drives.
struct Rig {
    Rig()
        : appPort(Testing::FreeUdpPort()),
          discovery(new Testing::EngineFakeDiscovery),
          engine(
              // A group the system refuses at once: the bound socket still
              // receives the unit's unicast.
              Services::EngineSettings{
                  [port = appPort] {
                      return Model::MulticastSettings{
                          Platform::HostName(QStringLiteral("127.0.0.1")), port, {}};
                  },
                  {}},
              std::unique_ptr<Model::IDiscovery>(discovery)),
          unit(appPort.toUShort()) {
        QCoro::waitFor(engine.Start());
        discovery->Report(Testing::EngineMakeRecord(QStringLiteral("127.0.0.1"),
                                                    QStringLiteral("5175696C6C6D6572"),
                                                    QStringLiteral("0000000000000020"),
                                                    unit.Port()));
        engine.OnChange().Subscribe(
            [this](void*, const ChangeEntry& entry) { entries.push_back(entry); });
    }
    ~Rig() { QCoro::waitFor(engine.Stop()); }

    QString Id() const { return QStringLiteral("127.0.0.1:") + unit.Port(); }
    std::shared_ptr<Services::UnitLease> Open(const ChangeSource& source) {
        auto lease = QCoro::waitFor(engine.Registry().Acquire(QStringLiteral("Unit"), Id(), source));
        if (lease) (void)QTest::qWaitFor([&] { return lease->Status().IsValid(); }, WAIT_MS);
        return lease;
    }

    QString appPort;
    Testing::EngineFakeDiscovery* discovery;  // owned by the engine
    Services::Engine engine;
    LoopbackUnit unit;
    std::vector<ChangeEntry> entries;
};

const ChangeSource KELMCTL{ChangeSource::EKind::Kelmctl, {}, {}};

Model::SettingsChange Gain(std::uint8_t raw) {
    Model::SettingsChange change;
    change.InputGain = raw;
    return change;
}

}  // namespace

class tst_Engine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    // The registry's opener connects once; the panel built on its lease asks nothing more.
    void openingAPanelAsksOnce() {
        Rig rig;
        auto lease = QCoro::waitFor(rig.engine.Registry().Acquire(QStringLiteral("Unit"), rig.Id()));
        QVERIFY(lease);
        const KelmPanelViewModelImpl::KelmPanelViewModel panel(lease);
        QTRY_VERIFY_WITH_TIMEOUT(panel.IsDeviceStatusValid(), WAIT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(panel.FirmwareVersion(), QStringLiteral("v1.2"), WAIT_MS);
        QCOMPARE(rig.unit.Count(Model::ECommand::GetInfo), 1);
        QCOMPARE(rig.unit.Count(Model::ECommand::GetStatus), 1);
    }

    // Three sends in all, from the connection alone, whoever asks; a unit
    // that shows the change has it sent once.
    void aChangeLeavesAtMostThreeTimes_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("adopts");
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("result");
        for (const char* from : {"kelmctl", "osc", "preset", "panel"}) {
            QTest::addRow("%s, unconfirmed", from)
                << QString::fromLatin1(from) << false << 3 << int(EChangeResult::NotConfirmed);
            QTest::addRow("%s, confirmed", from)
                << QString::fromLatin1(from) << true << 1 << int(EChangeResult::Confirmed);
        }
    }
    void aChangeLeavesAtMostThreeTimes() {
        QFETCH(QString, from);
        QFETCH(bool, adopts);
        QFETCH(int, sends);
        QFETCH(int, result);
        Rig rig;
        rig.unit.adopts = adopts;
        if (from == QLatin1String("kelmctl")) {
            auto lease = rig.Open(KELMCTL);
            QVERIFY(lease);
            QCOMPARE(int(QCoro::waitFor(
                         Services::RequestWhenAnswering(lease, Gain(0x40), KELMCTL, 5s))),
                     result);
        } else if (from == QLatin1String("osc")) {
            Services::OscSettings settings;
            settings.Port = 0;
            QVERIFY(!rig.engine.Osc().Start(settings));
            QUdpSocket client;
            QVERIFY(client.bind(QHostAddress::LocalHost, 0));
            client.writeDatagram(Services::OscMessage{QStringLiteral("/kelm/") + rig.Id() +
                                                          QStringLiteral("/gain_db"),
                                                      "f",
                                                      {-6.0f}}
                                     .Encode(),
                                 QHostAddress::LocalHost, rig.engine.Osc().Port());
            // The result is known once the feed has it.
            QTRY_COMPARE_WITH_TIMEOUT(rig.entries.size(), 1u, WAIT_MS);
            QCOMPARE(rig.entries[0].Source.Kind, ChangeSource::EKind::Osc);
            QCOMPARE(rig.entries[0].Source.Detail,
                     QStringLiteral("127.0.0.1:") + QString::number(client.localPort()));
            QCOMPARE(int(rig.entries[0].Result), result);
        } else if (from == QLatin1String("preset")) {
            const auto results = QCoro::waitFor(Services::ApplyPreset(
                rig.engine.Registry(), Gain(0x40), QStringLiteral("Studio"),
                {{QStringLiteral("Unit"), rig.Id()}}, 5s, ChangeSource::EKind::Kelmctl));
            QCOMPARE(results.size(), 1u);
            QCOMPARE(int(results[0].Result), result);
        } else {
            auto lease = rig.Open(ChangeSource{ChangeSource::EKind::Panel, {}, {}});
            QVERIFY(lease);
            KelmPanelViewModelImpl::KelmPanelViewModel panel(lease);
            QCoro::waitFor(panel.SetInputGainPercent(25.0));
            QTRY_COMPARE_WITH_TIMEOUT(rig.entries.size(), 1u, WAIT_MS);
            QCOMPARE(int(rig.entries[0].Result), result);
        }
        QCOMPARE(rig.unit.Count(Model::ECommand::SetControl), sends);
        // Nothing more goes out once the result is known.
        QTest::qWait(1500);
        QCOMPARE(rig.unit.Count(Model::ECommand::SetControl), sends);
    }

    // Each change the process asks for is one entry with its source, once
    // its result is known; a change on the unit itself is one entry from elsewhere.
    void theFeedNamesTheSource() {
        Rig rig;
        rig.unit.adopts = true;
        auto lease = rig.Open(KELMCTL);
        QVERIFY(lease);
        QCOMPARE(QCoro::waitFor(lease->Request(Gain(0x40), KELMCTL)), EChangeResult::Confirmed);
        QCOMPARE(rig.entries.size(), 1u);
        const ChangeEntry& asked = rig.entries[0];
        QCOMPARE(asked.UnitId, rig.Id());
        QCOMPARE(asked.Field, Services::UnitFields::GAIN_DB);
        QCOMPARE(asked.Before, QStringLiteral("0.05"));  // raw 0x80
        QCOMPARE(asked.After, QStringLiteral("-8.98"));
        QCOMPARE(asked.Result, EChangeResult::Confirmed);
        QCOMPARE(asked.Source, KELMCTL);
        QVERIFY(asked.Time.isValid());

        // The packet carried the program state off (the states go with every
        // packet): the unit taking it is no change from elsewhere either.
        QTest::qWait(300);
        QCOMPARE(rig.entries.size(), 1u);

        // The unit's own keys: nobody here sent it. The meter moving alone is no change.
        rig.unit.SendStatus("0610211140420F00");
        rig.unit.SendStatus("0610211141420F00");
        QTRY_COMPARE_WITH_TIMEOUT(rig.entries.size(), 2u, WAIT_MS);
        const ChangeEntry& elsewhere = rig.entries[1];
        QCOMPARE(elsewhere.Field, Services::UnitFields::GAIN_DB);
        QCOMPARE(elsewhere.Before, QStringLiteral("-8.98"));
        QCOMPARE(elsewhere.After, QStringLiteral("-15.74"));
        QCOMPARE(elsewhere.Source.Kind, ChangeSource::EKind::Elsewhere);
        QCOMPARE(elsewhere.Result, EChangeResult::Confirmed);
        // A status change to the buttons, seen as such, even to a state this
        // connection sent a moment ago.
        rig.unit.SendStatus("0610211141420F80");
        QTRY_COMPARE_WITH_TIMEOUT(rig.entries.size(), 3u, WAIT_MS);
        QCOMPARE(rig.entries[2].Field, Services::UnitFields::PROGRAM);
        QCOMPARE(rig.entries[2].Before, QStringLiteral("false"));
        QCOMPARE(rig.entries[2].After, QStringLiteral("true"));
        QTest::qWait(300);
        QCOMPARE(rig.entries.size(), 3u);
    }

    // A preset sets every field: those it asks for as they already are change
    // nothing and are no entry.
    void fieldsAskedAsTheyAreAreNoEntry() {
        Rig rig;
        rig.unit.adopts = true;
        auto lease = rig.Open(KELMCTL);
        QVERIFY(lease);
        Model::SettingsChange change = Gain(0x40);
        change.ProgramState = true;  // as the unit shows it
        QCOMPARE(QCoro::waitFor(lease->Request(change, KELMCTL)), EChangeResult::Confirmed);
        QCOMPARE(rig.entries.size(), 1u);
        QCOMPARE(rig.entries[0].Field, Services::UnitFields::GAIN_DB);

        change = Gain(0x40);  // now nothing changes at all
        QCOMPARE(QCoro::waitFor(lease->Request(change, KELMCTL)), EChangeResult::Confirmed);
        QCOMPARE(rig.entries.size(), 1u);
    }

    // Changes to one field from one source, faster than the unit answers
    // (a dial turned), are one entry: before from the first, after from the last.
    void quickChangesToOneFieldAreOneEntry() {
        Rig rig;
        auto lease = rig.Open(KELMCTL);
        QVERIFY(lease);
        auto first = lease->Request(Gain(0x40), KELMCTL);
        auto second = lease->Request(Gain(0x50), KELMCTL);
        rig.unit.adopts = true;
        QCOMPARE(QCoro::waitFor(std::move(second)), EChangeResult::Confirmed);
        QCoro::waitFor(std::move(first));
        QCOMPARE(rig.entries.size(), 1u);
        QCOMPARE(rig.entries[0].Before, QStringLiteral("0.05"));
        QCOMPARE(rig.entries[0].After, QStringLiteral("-6.72"));
    }
};

QTEST_GUILESS_MAIN(tst_Engine)
#include "tst_Engine.moc"
