#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTest>
#include <QUdpSocket>
#include <cmath>

#include "Services/EnglishReasons.h"
#include "Services/GainDecibels.h"
#include "Services/OscService.h"
#include "support/FakeKelmDevice.h"
#include "support/FakeNetworkMonitor.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using Testing::FakeKelmDevice;
using Testing::FakeNetworkMonitor;

namespace {

constexpr int REPLY_TIMEOUT_MS = 5000;

// The service on loopback with units A (10.0.0.1) and "Booth 1" (10.0.0.2),
// and a client socket that plays the control surface.
struct Rig {
    FakeNetworkMonitor monitor;
    UnitDirectory directory{monitor};
    std::map<QString, std::shared_ptr<FakeKelmDevice>> units;
    int opens = 0;
    UnitRegistry registry{
        [this](QString name, QString id) -> QCoro::Task<std::shared_ptr<Model::IKelmDevice>> {
            ++opens;
            auto unit = std::make_shared<FakeKelmDevice>(name, id.section(QLatin1Char(':'), 0, 0));
            unit->status.valid = true;
            unit->adopts = true;
            units[id] = unit;
            co_return unit;
        }};
    OscService service{directory, registry};
    QUdpSocket client;
    QList<OscMessage> received;
    int datagrams = 0;

    explicit Rig(OscSettings settings = {}, bool start = true) {
        monitor.RaiseAdded(Testing::MakeDeviceInfo("10.0.0.1", "41161", "A"));
        monitor.RaiseAdded(Testing::MakeDeviceInfo("10.0.0.2", "41161", "Booth 1"));
        client.setProxy(QNetworkProxy::NoProxy);
        client.bind(QHostAddress::LocalHost, 0);
        if (settings.FeedbackTarget) settings.FeedbackTarget->Port = client.localPort();
        settings.Port = 0;
        if (!start) return;
        if (auto problem = service.Start(settings)) qFatal("%s", qPrintable(EnglishText(*problem)));
        QObject::connect(&client, &QUdpSocket::readyRead, [this] {
            while (client.hasPendingDatagrams()) {
                ++datagrams;
                auto decoded = OscMessage::Decode(client.receiveDatagram().data());
                if (auto* messages = std::get_if<std::vector<OscMessage>>(&decoded)) {
                    for (auto& m : *messages) received << m;
                }
            }
        });
    }

    void Send(const OscMessage& message) {
        client.writeDatagram(message.Encode(), QHostAddress::LocalHost, service.Port());
    }
    void SendBundle(const std::vector<OscMessage>& messages) {
        client.writeDatagram(OscMessage::EncodeBundle(messages), QHostAddress::LocalHost,
                             service.Port());
    }
    // Every message received with that address.
    QList<OscMessage> All(const QString& path) const {
        QList<OscMessage> found;
        for (const auto& m : received) {
            if (m.Path == path) found << m;
        }
        return found;
    }
    // Sends a /kelm/list and waits for its end: everything sent before has been handled.
    bool Settle() {
        const qsizetype before = All(QStringLiteral("/kelm/list/end")).size();
        Send(OscMessage{QStringLiteral("/kelm/list"), {}, {}});
        return QTest::qWaitFor(
            [&] { return All(QStringLiteral("/kelm/list/end")).size() > before; },
            REPLY_TIMEOUT_MS);
    }
    // The first message received with that address, waiting for it.
    std::optional<OscMessage> WaitFor(const QString& path, qsizetype from = 0) {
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

// What a change sets, in the fields' order: "talkback 1,program 1".
QString Describe(const Model::SettingsChange& c) {
    QStringList set;
    if (c.InputGain) set << QStringLiteral("gain %1").arg(*c.InputGain);
    if (c.InputType) set << QStringLiteral("input %1").arg(int(*c.InputType));
    if (c.TalkbackState) set << QStringLiteral("talkback %1").arg(*c.TalkbackState);
    if (c.ProgramState) set << QStringLiteral("program %1").arg(*c.ProgramState);
    if (c.ProgramButtonMode) set << QStringLiteral("program-mode %1").arg(int(*c.ProgramButtonMode));
    if (c.TalkbackMutesPgm) set << QStringLiteral("tb-mutes %1").arg(*c.TalkbackMutesPgm);
    if (c.CuePotLimited) set << QStringLiteral("cue %1").arg(*c.CuePotLimited);
    return set.join(u',');
}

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
        QVERIFY(
            QTest::qWaitFor([&] { return rig.units.count(id) && !rig.units[id]->sent.isEmpty(); },
                            REPLY_TIMEOUT_MS));
        QCOMPARE(Describe(rig.units[id]->sent.first()), expected);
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
        QTest::newRow("wrong type tag")
            << "/kelm/A/gain_db" << QByteArray("T") << QVariantList{true} << "takes f";
        QTest::newRow("gain_norm above 1")
            << "/kelm/A/gain_norm" << QByteArray("f") << QVariantList{1.5f} << "0 to 1";
        QTest::newRow("malformed unit pattern")
            << "/kelm/Bo[oth/talkback" << QByteArray("i") << QVariantList{1} << "malformed";
        QTest::newRow("pattern matching no unit")
            << "/kelm/Studio*/talkback" << QByteArray("i") << QVariantList{1} << "no unit matches";
        QTest::newRow("field pattern matching nothing")
            << "/kelm/A/volume*" << QByteArray("i") << QVariantList{1} << "unknown";
        QTest::newRow("field pattern no field takes")
            << "/kelm/A/*_mode" << QByteArray("i") << QVariantList{1} << "takes s";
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
        const qsizetype seen = rig.received.size();
        rig.units[ID_A]->status.talkbackState = true;
        rig.units[ID_A]->ChangedOnTheUnit(Model::SettingsFields::TALKBACK_STATE);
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
        QVERIFY(
            QTest::qWaitFor([&] { return rig.units[ID_A]->DetachCount() == 1; }, REPLY_TIMEOUT_MS));
    }

    // The connection a panel holds is the one OSC uses.
    void sharesThePanelsConnection() {
        Rig rig;
        auto panel = QCoro::waitFor(rig.registry.Acquire(QStringLiteral("A"), ID_A));
        rig.Send(OscMessage{QStringLiteral("/kelm/A/talkback"), "i", {1}});
        QVERIFY(
            QTest::qWaitFor([&] { return !rig.units[ID_A]->sent.isEmpty(); }, REPLY_TIMEOUT_MS));
        QCOMPARE(rig.opens, 1);
        QCOMPARE(rig.registry.LeaseCount(ID_A), 2);
        rig.service.Stop();
        QCOMPARE(rig.registry.LeaseCount(ID_A), 1);
        QCOMPARE(rig.units[ID_A]->DetachCount(), 0);
    }

    // A service that ends (kelmctl serve at a signal) lets go of the buttons
    // its clients hold, confirmed by the units, before it stops.
    void pressesAreReleasedBeforeStopping() {
        Rig rig;
        rig.Send(OscMessage{QStringLiteral("/kelm/A/talkback"), "i", {1}});
        rig.Send(OscMessage{QStringLiteral("/kelm/Booth_1/program"), "i", {1}});
        QVERIFY(QTest::qWaitFor(
            [&] {
                return rig.units.count(ID_A) && rig.units.count(ID_BOOTH) &&
                       rig.units[ID_A]->status.talkbackState &&
                       rig.units[ID_BOOTH]->status.programState;
            },
            REPLY_TIMEOUT_MS));
        QCoro::waitFor(rig.service.ReleasePressesAndStop());
        QVERIFY(!rig.service.IsRunning());
        QCOMPARE(Describe(rig.units[ID_A]->sent.last()), QStringLiteral("talkback 0"));
        QCOMPARE(Describe(rig.units[ID_BOOTH]->sent.last()), QStringLiteral("program 0"));
        QVERIFY(!rig.units[ID_A]->status.talkbackState);
        QVERIFY(!rig.units[ID_BOOTH]->status.programState);
    }

    // Values as surfaces send them, and patterns in both parts of the address.
    void surfacesSpeakTheirWay_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("types");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("expected");
        const QStringList a{ID_A};
        QTest::newRow("talkback f 1.0") << "/kelm/A/talkback" << QByteArray("f") << QVariant(1.0f)
                                        << a << "talkback 1";
        QTest::newRow("talkback f 0.2 is off") << "/kelm/A/talkback" << QByteArray("f")
                                               << QVariant(0.2f) << a << "talkback 0";
        QTest::newRow("talkback T") << "/kelm/A/talkback" << QByteArray("T") << QVariant(true)
                                    << a << "talkback 1";
        QTest::newRow("program F") << "/kelm/A/program" << QByteArray("F") << QVariant(false) << a
                                   << "program 0";
        QTest::newRow("talkback s on") << "/kelm/A/talkback" << QByteArray("s") << QVariant("on")
                                       << a << "talkback 1";
        QTest::newRow("gain_db i") << "/kelm/A/gain_db" << QByteArray("i") << QVariant(-6) << a
                                   << QStringLiteral("gain %1").arg(RawFromGainDb(-6));
        QTest::newRow("gain_norm half") << "/kelm/A/gain_norm" << QByteArray("f")
                                        << QVariant(0.5f) << a << "gain 128";
        QTest::newRow("gain_norm top") << "/kelm/A/gain_norm" << QByteArray("f") << QVariant(1.0f)
                                       << a << "gain 255";
        QTest::newRow("every unit") << "/kelm/*/talkback" << QByteArray("i") << QVariant(1)
                                    << QStringList{ID_A, ID_BOOTH} << "talkback 1";
        QTest::newRow("unit set") << "/kelm/[AZ]/talkback" << QByteArray("i") << QVariant(1) << a
                                  << "talkback 1";
        QTest::newRow("unit words") << "/kelm/{Booth_1,Nobody}/talkback" << QByteArray("i")
                                    << QVariant(1) << QStringList{ID_BOOTH} << "talkback 1";
        QTest::newRow("both buttons") << "/kelm/A/{talkback,program}" << QByteArray("T")
                                      << QVariant(true) << a << "talkback 1,program 1";
        QTest::newRow("only the fields that take it") << "/kelm/A/*put" << QByteArray("s")
                                                      << QVariant("mic") << a << "input 1";
    }

    void surfacesSpeakTheirWay() {
        QFETCH(QString, path);
        QFETCH(QByteArray, types);
        QFETCH(QVariant, value);
        QFETCH(QStringList, ids);
        QFETCH(QString, expected);
        Rig rig;
        rig.Send(OscMessage{path, types, {value}});
        for (const QString& id : ids) {
            QVERIFY(QTest::qWaitFor(
                [&] { return rig.units.count(id) && !rig.units[id]->sent.isEmpty(); },
                REPLY_TIMEOUT_MS));
            QCOMPARE(Describe(rig.units[id]->sent.first()), expected);
        }
        QCOMPARE(rig.units.size(), size_t(ids.size()));
    }

    // A confirmed change is acknowledged to its sender with the unit's value.
    void acceptedChangeIsAcknowledged() {
        Rig rig;
        rig.Send(OscMessage{QStringLiteral("/kelm/Booth_1/gain_db"), "f", {6.0f}});
        const auto db = rig.WaitFor(QStringLiteral("/kelm/Booth_1/gain_db"));
        QVERIFY(db);
        QCOMPARE(db->Arguments[0].toFloat(),
                 float(ReportedGainDb(RawFromGainDb(6.0))));
        const auto norm = rig.WaitFor(QStringLiteral("/kelm/Booth_1/gain_norm"));
        QVERIFY(norm);
        QCOMPARE(norm->Arguments[0].toFloat(), float(RawFromGainDb(6.0) / 255.0));
    }

    // A change that does not take is told to the sender and to subscribers.
    void refusedChangeIsToldToSubscribers() {
        Rig rig;
        rig.service.SetConfirmTimeout(std::chrono::milliseconds(300));
        QUdpSocket subscriber;
        subscriber.setProxy(QNetworkProxy::NoProxy);
        QVERIFY(subscriber.bind(QHostAddress::LocalHost, 0));
        rig.Send(OscMessage{QStringLiteral("/kelm/subscribe"), "i", {int(subscriber.localPort())}});
        QVERIFY(QTest::qWaitFor([&] { return rig.units.count(ID_A) > 0; }, REPLY_TIMEOUT_MS));
        rig.units[ID_A]->refuses = true;
        rig.Send(OscMessage{QStringLiteral("/kelm/A/talkback"), "i", {1}});
        const auto error = rig.WaitFor(QStringLiteral("/kelm/error"));
        QVERIFY(error);
        QVERIFY2(error->Arguments[0].toString().contains(QStringLiteral("not confirmed")),
                 qPrintable(error->Arguments[0].toString()));
        bool subscriberTold = false;
        QVERIFY(QTest::qWaitFor(
            [&] {
                while (subscriber.hasPendingDatagrams()) {
                    auto decoded = OscMessage::Decode(subscriber.receiveDatagram().data());
                    for (const auto& m : std::get<std::vector<OscMessage>>(decoded)) {
                        if (m.Path == QLatin1String("/kelm/error")) subscriberTold = true;
                    }
                }
                return subscriberTold;
            },
            REPLY_TIMEOUT_MS));
    }

    // A burst of gain values while the unit does not confirm: one change in
    // flight, the rest merged; the last value goes out, and nothing older
    // after it.
    void burstIsMergedAndTheLastValueWins() {
        Rig rig;
        rig.service.SetConfirmTimeout(std::chrono::milliseconds(1500));
        rig.Send(OscMessage{QStringLiteral("/kelm/A/get"), {}, {}});
        QVERIFY(rig.WaitFor(QStringLiteral("/kelm/A/alive")));
        rig.units[ID_A]->refuses = true;
        for (int raw = 1; raw <= 200; ++raw) {
            rig.Send(OscMessage{QStringLiteral("/kelm/A/gain_norm"), "f", {float(raw / 255.0)}});
        }
        auto& sent = rig.units[ID_A]->sent;
        QVERIFY(QTest::qWaitFor([&] { return !sent.isEmpty() && sent.last().InputGain == 200; },
                                REPLY_TIMEOUT_MS));
        const qsizetype last = sent.size() - 1;
        QVERIFY(rig.Settle());
        QTest::qWait(1200);  // a resend of the first value would come within a second
        for (qsizetype i = 0; i < sent.size(); ++i) {
            const int gain = *sent[i].InputGain;
            QVERIFY2(i < last ? gain == 1 : gain == 200,
                     qPrintable(QStringLiteral("packet %1 has gain %2").arg(i).arg(gain)));
        }
    }

    // One datagram gets a bounded answer: a bundle of gets for one unit is
    // answered once, a bundle of a thousand bad messages with one error.
    void oneDatagramGetsABoundedAnswer() {
        Rig rig;
        rig.Send(OscMessage{QStringLiteral("/kelm/A/get"), {}, {}});
        QVERIFY(rig.WaitFor(QStringLiteral("/kelm/A/alive")));
        QVERIFY(rig.Settle());
        rig.datagrams = 0;
        rig.received.clear();
        rig.SendBundle(std::vector<OscMessage>(
            OscService::MAX_MESSAGES, OscMessage{QStringLiteral("/kelm/Booth_1/get"), {}, {}}));
        rig.SendBundle(std::vector<OscMessage>(
            1000, OscMessage{QStringLiteral("/kelm/A/volume"), "i", {1}}));
        QVERIFY(rig.WaitFor(QStringLiteral("/kelm/Booth_1/alive")));
        QVERIFY(rig.Settle());
        QCOMPARE(rig.All(QStringLiteral("/kelm/Booth_1/alive")).size(), 1);
        QCOMPARE(rig.All(QStringLiteral("/kelm/error")).size(), 1);
        // The state's bundle, the error, the list used to settle.
        QCOMPARE(rig.datagrams, 3);
    }

    // Subscriptions are capped per address and in all.
    void subscriptionsAreCapped() {
        Rig rig;
        std::vector<OscMessage> subscribes;
        for (int port = 20000; port < 21000; ++port) {
            subscribes.push_back(OscMessage{QStringLiteral("/kelm/subscribe"), "i", {port}});
        }
        rig.SendBundle(subscribes);
        const auto error = rig.WaitFor(QStringLiteral("/kelm/error"));
        QVERIFY(error);
        QVERIFY2(error->Arguments[0].toString().contains(
                     QString::number(OscSubscriptions::MAX_PER_ADDRESS)),
                 qPrintable(error->Arguments[0].toString()));
        QVERIFY(rig.Settle());
        QCOMPARE(rig.All(QStringLiteral("/kelm/error")).size(), 1);
    }

    // The configured target hears feedback without subscribing.
    void configuredTargetGetsFeedback() {
        OscSettings settings;
        settings.FeedbackTarget = OscTarget{QHostAddress(QHostAddress::LocalHost), 0};
        Rig rig(settings);
        QVERIFY(rig.WaitFor(QStringLiteral("/kelm/found")));
        QVERIFY(rig.WaitFor(QStringLiteral("/kelm/A/talkback")));
        const qsizetype seen = rig.received.size();
        rig.units[ID_A]->status.talkbackState = true;
        rig.units[ID_A]->ChangedOnTheUnit(Model::SettingsFields::TALKBACK_STATE);
        const auto tally = rig.WaitFor(QStringLiteral("/kelm/A/talkback"), seen);
        QVERIFY(tally);
        QCOMPARE(tally->Arguments[0].toInt(), 1);
    }

    // A press over OSC is let go when its sender leaves.
    void pressIsReleasedWhenTheSubscriberLeaves() {
        Rig rig;
        rig.Send(OscMessage{QStringLiteral("/kelm/subscribe"), "i", {int(rig.client.localPort())}});
        rig.Send(OscMessage{QStringLiteral("/kelm/A/talkback"), "i", {1}});
        QVERIFY(QTest::qWaitFor(
            [&] { return rig.units.count(ID_A) && rig.units[ID_A]->status.talkbackState; },
            REPLY_TIMEOUT_MS));
        rig.Send(OscMessage{QStringLiteral("/kelm/unsubscribe"), {}, {}});
        QVERIFY(QTest::qWaitFor([&] { return !rig.units[ID_A]->status.talkbackState; },
                                REPLY_TIMEOUT_MS));
        QCOMPARE(Describe(rig.units[ID_A]->sent.last()), QStringLiteral("talkback 0"));
    }

    // ... and when it goes quiet for a subscription's lifetime.
    void pressIsReleasedWhenTheSenderGoesQuiet() {
        OscSettings settings;
        settings.SubscriptionSeconds = OscSettings::MIN_SUBSCRIPTION_SECONDS;
        Rig rig(settings);
        rig.Send(OscMessage{QStringLiteral("/kelm/A/program"), "T", {true}});
        QVERIFY(QTest::qWaitFor(
            [&] { return rig.units.count(ID_A) && rig.units[ID_A]->status.programState; },
            REPLY_TIMEOUT_MS));
        QVERIFY(QTest::qWaitFor([&] { return !rig.units[ID_A]->status.programState; },
                                REPLY_TIMEOUT_MS * 2));
        QCOMPARE(Describe(rig.units[ID_A]->sent.last()), QStringLiteral("program 0"));
    }

    // Two units whose names give one address form: each is known by its id.
    void collidingNamesGetTheirIds() {
        const QList<Model::DeviceInfoPtr> units{
            Testing::MakeDeviceInfo("10.0.0.1", "41161", "Booth 1"),
            Testing::MakeDeviceInfo("10.0.0.2", "41161", "Booth_1"),
            Testing::MakeDeviceInfo("10.0.0.3", "41161", "booth 1"),
            Testing::MakeDeviceInfo("10.0.0.4", "41161", "Booth 2"),
            Testing::MakeDeviceInfo("10.0.0.5", "41161", "Desk/3")};
        const auto addresses = OscService::Addresses(units);
        QCOMPARE(addresses.at(QStringLiteral("10.0.0.1:41161")), QStringLiteral("10.0.0.1:41161"));
        QCOMPARE(addresses.at(QStringLiteral("10.0.0.2:41161")), QStringLiteral("10.0.0.2:41161"));
        QCOMPARE(addresses.at(QStringLiteral("10.0.0.3:41161")), QStringLiteral("10.0.0.3:41161"));
        QCOMPARE(addresses.at(QStringLiteral("10.0.0.4:41161")), QStringLiteral("Booth_2"));
        QCOMPARE(addresses.at(QStringLiteral("10.0.0.5:41161")), QStringLiteral("10.0.0.5:41161"));
    }

    // With "Booth 1" and "Booth_1" both there, "Booth_1" is refused naming
    // both; each is reached by its id, which /kelm/list gives as its address.
    void ambiguousNameIsRefused() {
        Rig rig;
        rig.monitor.RaiseAdded(Testing::MakeDeviceInfo("10.0.0.3", "41161", "Booth_1"));
        rig.Send(OscMessage{QStringLiteral("/kelm/Booth_1/talkback"), "i", {1}});
        const auto error = rig.WaitFor(QStringLiteral("/kelm/error"));
        QVERIFY(error);
        const QString text = error->Arguments[0].toString();
        QVERIFY2(text.contains(ID_BOOTH) && text.contains(QStringLiteral("10.0.0.3:41161")),
                 qPrintable(text));
        QVERIFY(rig.Settle());
        QVERIFY(rig.units.empty());
        QStringList addresses;
        for (const auto& m : rig.All(QStringLiteral("/kelm/unit"))) {
            addresses << m.Arguments[2].toString();
        }
        QCOMPARE(addresses, (QStringList{QStringLiteral("A"), ID_BOOTH,
                                         QStringLiteral("10.0.0.3:41161")}));
        rig.Send(OscMessage{QStringLiteral("/kelm/10.0.0.3:41161/talkback"), "i", {1}});
        QVERIFY(QTest::qWaitFor([&] { return rig.units.count(QStringLiteral("10.0.0.3:41161")); },
                                REPLY_TIMEOUT_MS));
    }

    // A port taken at start is tried again until it is free.
    void takenPortIsRetried() {
        QUdpSocket taken;
        taken.setProxy(QNetworkProxy::NoProxy);
        QVERIFY(taken.bind(QHostAddress::LocalHost, 0));
        FakeNetworkMonitor monitor;
        UnitDirectory directory(monitor);
        UnitRegistry registry({});
        OscService service(directory, registry);
        int conditions = 0;
        QObject::connect(&service, &OscService::ConditionChanged, [&] { ++conditions; });
        OscSettings settings;
        settings.Port = taken.localPort();
        QVERIFY(service.Start(settings));
        QVERIFY(service.ListenFailure());
        QVERIFY(!service.IsRunning());
        const int failed = conditions;
        taken.close();
        QVERIFY(QTest::qWaitFor([&] { return service.IsRunning(); }, REPLY_TIMEOUT_MS));
        QVERIFY(!service.ListenFailure());
        QCOMPARE(service.Port(), settings.Port);
        QCOMPARE(conditions, failed + 1);
        service.Stop();
        QVERIFY(!service.ListenFailure());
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
