/*
 * Sends OSC messages to a running OscService over loopback UDP and checks the replies and what
 * reaches the units. A fake monitor announces units to the directory, the service finds the
 * addressed unit there and takes its connection from the registry, which opens a fake that records
 * the changes sent to it. Replies come back to a client socket that decodes them into one growing
 * list. The sockets work through the event loop, so a test has to wait on a condition after
 * sending before it looks at a result.
 */
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTest>
#include <QUdpSocket>

#include "Services/EnglishReasons.h"
#include "Services/GainDecibels.h"
#include "Services/OscService.h"
#include "Services/ServiceFakes.h"
#include "support/ViewModelFakes.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using Testing::FakeNetworkMonitor;
using Testing::ServiceFakeUnit;

namespace {

constexpr int REPLY_TIMEOUT_MS = 5000;

// The service on loopback with units A (10.0.0.1) and "Booth 1" (10.0.0.2),
// and a client socket that plays the control surface.
struct Rig {
    // Declaration order matters: the directory is built on the monitor and the service on
    // directory and registry, and destruction runs in reverse, so the service goes before what it
    // was built on.
    FakeNetworkMonitor monitor;
    UnitDirectory directory{monitor};
    std::map<QString, std::shared_ptr<ServiceFakeUnit>> units;
    int opens = 0;
    // The registry calls this to open a unit. It captures this, so a Rig must stay where it was
    // built.
    UnitRegistry registry{
        [this](QString name, QString id) -> QCoro::Task<std::shared_ptr<Model::IKelmDevice>> {
            ++opens;
            auto unit = std::make_shared<ServiceFakeUnit>(name, id.section(QLatin1Char(':'), 0, 0));
            unit->status.valid = true;
            // The rig keeps its own share of the fake, so a test can still read sent and detaches
            // after the registry has let the unit go.
            units[id] = unit;
            co_return unit;
        }};
    OscService service{directory, registry};
    QUdpSocket client;
    QList<OscMessage> received;

    explicit Rig(OscSettings settings = {}) {
        monitor.RaiseAdded(Testing::MakeDeviceInfo("10.0.0.1", "41161", "A"));
        monitor.RaiseAdded(Testing::MakeDeviceInfo("10.0.0.2", "41161", "Booth 1"));
        // Port 0 lets the system pick a free port, so two rigs can run side by side; Send asks the
        // service for the real one.
        settings.Port = 0;
        if (auto problem = service.Start(settings)) qFatal("%s", qPrintable(EnglishText(*problem)));
        client.setProxy(QNetworkProxy::NoProxy);
        client.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&client, &QUdpSocket::readyRead, [this] {
            // One readyRead can stand for several datagrams, and it is not raised again while some
            // are left unread, so the loop drains the socket.
            while (client.hasPendingDatagrams()) {
                auto decoded = OscMessage::Decode(client.receiveDatagram().data());
                // One datagram can decode to several messages. What does not decode is skipped,
                // and the test then sees a missing reply.
                if (auto* messages = std::get_if<std::vector<OscMessage>>(&decoded)) {
                    for (auto& m : *messages) received << m;
                }
            }
        });
    }

    void Send(const OscMessage& message) {
        client.writeDatagram(message.Encode(), QHostAddress::LocalHost, service.Port());
    }
    // The first message received with that address, waiting for it.
    std::optional<OscMessage> WaitFor(const QString& path, qsizetype from = 0) {
        // The list is searched from index from, also through messages that came before the call.
        // With 7 received and from at 7, just the eighth and later can match. The result stays
        // empty on a timeout, which is why the return value of qWaitFor is dropped.
        std::optional<OscMessage> found;
        (void)QTest::qWaitFor(
            [&] {
                for (qsizetype i = from; i < received.size(); ++i) {
                    if (received[i].Path == path) {
                        found = received[i];
                        return true;
                    }
                }
                return false;
            },
            REPLY_TIMEOUT_MS);
        return found;
    }
};

const QString ID_A = QStringLiteral("10.0.0.1:41161");
const QString ID_BOOTH = QStringLiteral("10.0.0.2:41161");

}  // namespace

class tst_OscService : public QObject {
    Q_OBJECT

private slots:
    void messagesChangeTheUnit_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("types");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("gain by name") << "/kelm/A/gain_db" << QByteArray("f") << QVariant(6.0f)
                                      << ID_A << QStringLiteral("gain %1").arg(RawFromGainDb(6.0));
        QTest::newRow("input by id") << "/kelm/10.0.0.1:41161/input" << QByteArray("s")
                                     << QVariant("mic") << ID_A << "input 1";
        // An OSC address cannot contain a space, so Booth 1 is addressed as Booth_1.
        QTest::newRow("talkback, name with a space") << "/kelm/Booth_1/talkback" << QByteArray("i")
                                                     << QVariant(1) << ID_BOOTH << "talkback 1";
        QTest::newRow("program release")
            << "/kelm/A/program" << QByteArray("i") << QVariant(0) << ID_A << "program 0";
        QTest::newRow("program mode") << "/kelm/A/program_mode" << QByteArray("s")
                                      << QVariant("always-on") << ID_A << "program-mode 4";
        QTest::newRow("interlock") << "/kelm/A/talkback_mutes_program" << QByteArray("i")
                                   << QVariant(1) << ID_A << "tb-mutes 1";
        QTest::newRow("pot limit")
            << "/kelm/A/cue_pot_limited" << QByteArray("i") << QVariant(0) << ID_A << "cue 0";
    }

    void messagesChangeTheUnit() {
        QFETCH(QString, path);
        QFETCH(QByteArray, types);
        QFETCH(QVariant, value);
        QFETCH(QString, id);
        QFETCH(QString, expected);
        Rig rig;
        rig.Send(OscMessage{path, types, {value}});
        // The unit is opened on demand by the message. count(id) goes first because units[id] on a
        // missing id would insert a null pointer and then follow it.
        QVERIFY(
            QTest::qWaitFor([&] { return rig.units.count(id) && !rig.units[id]->sent.isEmpty(); },
                            REPLY_TIMEOUT_MS));
        const Model::SettingsChange& c = rig.units[id]->sent.first();
        // Each set optional among these seven adds an entry, so a message that changed a second
        // one of them would make the list longer than expected. Flags print as 1 or 0.
        QStringList set;
        if (c.InputGain) set << QStringLiteral("gain %1").arg(*c.InputGain);
        if (c.InputType) set << QStringLiteral("input %1").arg(int(*c.InputType));
        if (c.TalkbackState) set << QStringLiteral("talkback %1").arg(*c.TalkbackState);
        if (c.ProgramState) set << QStringLiteral("program %1").arg(*c.ProgramState);
        if (c.ProgramButtonMode)
            set << QStringLiteral("program-mode %1").arg(int(*c.ProgramButtonMode));
        if (c.TalkbackMutesPgm) set << QStringLiteral("tb-mutes %1").arg(*c.TalkbackMutesPgm);
        if (c.CuePotLimited) set << QStringLiteral("cue %1").arg(*c.CuePotLimited);
        QCOMPARE(set, QStringList{expected});
        QCOMPARE(rig.units.size(), 1u);
    }

    // Bad messages are answered with /kelm/error and change nothing.
    void badMessagesAreAnswered_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("types");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("unknown address")
            << "/kelm/A/volume" << QByteArray("i") << QVariantList{1} << "unknown";
        QTest::newRow("not ours") << "/mixer/1/fader" << QByteArray("f") << QVariantList{0.5f}
                                  << "unknown";
        // 3 would be a valid gain, so the tag alone is refused: an integer is not converted to a
        // float.
        QTest::newRow("wrong type tag")
            << "/kelm/A/gain_db" << QByteArray("i") << QVariantList{3} << "takes f";
        QTest::newRow("gain out of range")
            << "/kelm/A/gain_db" << QByteArray("f") << QVariantList{30.0f} << "-18 to 18";
        QTest::newRow("unknown input")
            << "/kelm/A/input" << QByteArray("s") << QVariantList{"usb"} << "line|mic|phantom";
        QTest::newRow("press with 2")
            << "/kelm/A/talkback" << QByteArray("i") << QVariantList{2} << "1 or 0";
        QTest::newRow("two arguments")
            << "/kelm/A/talkback" << QByteArray("ii") << QVariantList{1, 1} << "takes i";
        QTest::newRow("unit not there")
            << "/kelm/Nobody/talkback" << QByteArray("i") << QVariantList{1} << "Nobody";
        QTest::newRow("subscribe without port")
            << "/kelm/subscribe" << QByteArray() << QVariantList{} << "port";
    }

    void badMessagesAreAnswered() {
        QFETCH(QString, path);
        QFETCH(QByteArray, types);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, mentions);
        Rig rig;
        rig.Send(OscMessage{path, types, arguments});
        const auto error = rig.WaitFor(QStringLiteral("/kelm/error"));
        QVERIFY(error);
        QCOMPARE(error->Types, QByteArray("s"));
        QVERIFY2(error->Arguments[0].toString().contains(mentions),
                 qPrintable(error->Arguments[0].toString()));
        // No unit was opened, even in the rows that address A, so the message is refused before a
        // connection is made.
        QVERIFY(rig.units.empty());
    }

    void garbageIsAnswered() {
        Rig rig;
        rig.client.writeDatagram(QByteArray("not osc at all"), QHostAddress::LocalHost,
                                 rig.service.Port());
        QVERIFY(rig.WaitFor(QStringLiteral("/kelm/error")));
    }

    void listAndGet() {
        Rig rig;
        rig.Send(OscMessage{QStringLiteral("/kelm/list"), {}, {}});
        // The end message closes the listing, so the unit messages before it have been received
        // and can be collected without a further wait.
        QVERIFY(rig.WaitFor(QStringLiteral("/kelm/list/end")));
        QStringList ids;
        for (const auto& m : rig.received) {
            if (m.Path == QLatin1String("/kelm/unit")) ids << m.Arguments[0].toString();
        }
        QCOMPARE(ids, (QStringList{ID_A, ID_BOOTH}));

        rig.Send(OscMessage{QStringLiteral("/kelm/Booth_1/get"), {}, {}});
        const auto input = rig.WaitFor(QStringLiteral("/kelm/Booth_1/input"));
        QVERIFY(input);
        QCOMPARE(input->Arguments[0].toString(), QStringLiteral("line"));
        QVERIFY(rig.WaitFor(QStringLiteral("/kelm/Booth_1/alive")));
        QVERIFY(rig.units[ID_BOOTH]->sent.isEmpty());
    }

    // A subscriber hears units found, their state, and each later change;
    // unsubscribing gives the connections back.
    void subscriberGetsFeedback() {
        Rig rig;
        rig.Send(OscMessage{QStringLiteral("/kelm/subscribe"), "i", {int(rig.client.localPort())}});
        QVERIFY(rig.WaitFor(QStringLiteral("/kelm/found")));
        QVERIFY(rig.WaitFor(QStringLiteral("/kelm/A/talkback")));
        // The first state report already holds a talkback message. Searching from here keeps
        // WaitFor from returning that one.
        const qsizetype seen = rig.received.size();
        // The status is changed in place and no signal is raised, so the service has to notice the
        // difference by reading the status itself.
        rig.units[ID_A]->status.talkbackState = true;
        const auto tally = rig.WaitFor(QStringLiteral("/kelm/A/talkback"), seen);
        QVERIFY(tally);
        QCOMPARE(tally->Arguments[0].toInt(), 1);
        // Only what changed.
        for (qsizetype i = seen; i < rig.received.size(); ++i) {
            QVERIFY(rig.received[i].Path != QLatin1String("/kelm/A/input"));
        }
        rig.monitor.RaiseRemoved(ID_BOOTH);
        const auto lost = rig.WaitFor(QStringLiteral("/kelm/lost"));
        QVERIFY(lost);
        QCOMPARE(lost->Arguments[0].toString(), ID_BOOTH);

        rig.Send(OscMessage{QStringLiteral("/kelm/unsubscribe"), {}, {}});
        // A's fake outlives the release because the rig shares it. One detach shows that the
        // subscription was the last holder.
        QVERIFY(QTest::qWaitFor([&] { return rig.units[ID_A]->detaches == 1; }, REPLY_TIMEOUT_MS));
    }

    // The connection a panel holds is the one OSC uses.
    void sharesThePanelsConnection() {
        Rig rig;
        // panel has to live to the end of the test: it is the lease that keeps the unit open after
        // the service stops.
        auto panel = QCoro::waitFor(rig.registry.Acquire(QStringLiteral("A"), ID_A));
        rig.Send(OscMessage{QStringLiteral("/kelm/A/talkback"), "i", {1}});
        QVERIFY(
            QTest::qWaitFor([&] { return !rig.units[ID_A]->sent.isEmpty(); }, REPLY_TIMEOUT_MS));
        QCOMPARE(rig.opens, 1);
        QCOMPARE(rig.registry.LeaseCount(ID_A), 2);
        rig.service.Stop();
        // Stop gives the lease back before it returns, so no wait is needed. With the panel's
        // lease left, the unit is not detached.
        QCOMPARE(rig.registry.LeaseCount(ID_A), 1);
        QCOMPARE(rig.units[ID_A]->detaches, 0);
    }

    // With the LAN allowed and a client list, anyone else is not answered at
    // all; a listed client is.
    void onlyListedClientsAreServed() {
        OscSettings settings;
        settings.AllowLan = true;
        settings.AllowedClients = {QStringLiteral("10.9.9.9")};
        Rig refused(settings);
        refused.Send(OscMessage{QStringLiteral("/kelm/A/talkback"), "i", {1}});
        refused.Send(OscMessage{QStringLiteral("/kelm/list"), {}, {}});
        settings.AllowedClients << QStringLiteral("127.0.0.1");
        Rig listed(settings);
        listed.Send(OscMessage{QStringLiteral("/kelm/list"), {}, {}});
        // This reply shows that a loopback client is served under the same settings once it is
        // listed, so the silence of the other rig comes from its list.
        QVERIFY(listed.WaitFor(QStringLiteral("/kelm/list/end")));
        // The refused rig's datagrams were sent first and are long handled.
        QTest::qWait(200);
        QVERIFY(refused.received.isEmpty());
        QVERIFY(refused.units.empty());
    }

    void loopbackOnlyUnlessLanAllowed() {
        FakeNetworkMonitor monitor;
        UnitDirectory directory(monitor);
        UnitRegistry registry({});
        OscService service(directory, registry);
        OscSettings settings;
        settings.Port = 0;
        QCOMPARE(service.Start(settings), std::nullopt);
        QCOMPARE(service.BoundAddress(), QHostAddress(QHostAddress::LocalHost));
        settings.AllowLan = true;
        // Start on a running service binds again with the new settings; no Stop is needed in
        // between.
        QCOMPARE(service.Start(settings), std::nullopt);
        QCOMPARE(service.BoundAddress(), QHostAddress(QHostAddress::AnyIPv4));
        // A port taken is reported, not ignored.
        QUdpSocket taken;
        taken.setProxy(QNetworkProxy::NoProxy);
        QVERIFY(taken.bind(QHostAddress::LocalHost, 0));
        settings.AllowLan = false;
        settings.Port = taken.localPort();
        const auto failure = service.Start(settings);
        QVERIFY(failure);
        QCOMPARE(failure->Address, QStringLiteral("127.0.0.1"));
        QCOMPARE(failure->Port, int(taken.localPort()));
        QVERIFY(!failure->SystemError.isEmpty());
        // The service was running before this Start. A failed one leaves it stopped, not on the
        // earlier address.
        QVERIFY(!service.IsRunning());
    }
};

QTEST_GUILESS_MAIN(tst_OscService)
#include "tst_OscService.moc"
