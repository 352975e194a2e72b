/*
 * Tests a UDP multicast transport over real sockets: starting and stopping, delivery, sending,
 * port sharing, changed settings and group membership per interface. The fixture tries to enter a
 * private network once, then gives every test a fresh port and default settings, which the
 * communicator reads through a callback. A typical test builds a communicator, attaches a recorder
 * to its events, waits for the start, exchanges datagrams with a plain socket that plays the unit,
 * and stops. Deliveries come in on another thread, so the recorder locks its state and the tests
 * poll it. Without the private network, tests that need a real group join are skipped and the
 * others run with a group address that cannot be joined.
 */
#include <net/if.h>

#include <QCoroTask>
#include <QNetworkDatagram>
#include <QTest>
#include <QThread>
#include <QUdpSocket>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "ModelImpl/UdpBridgeCommunicator.h"
#include "Platform/DataWriter.h"
#include "support/TaskWaiting.h"
#include "support/UdpPrivateNetwork.h"
#include "support/UdpReceived.h"
#include "support/UdpTestPorts.h"

using namespace KelmControl;
using ModelImpl::UdpBridgeCommunicator;
using Platform::HostName;

namespace {

// Records every datagram and error the communicator raises; optionally fails
// in the handler, after recording, for the first datagrams.
class Listener {
public:
    // Both handlers capture this and are not unsubscribed here, so the listener must stay at its
    // address until the communicator has stopped delivering. The tests see to that by stopping the
    // communicator before they end.
    explicit Listener(UdpBridgeCommunicator& communicator) {
        communicator.OnDatagramReceived().Subscribe(
            [this](void* sender, const Model::MessageReceivedArgs& args) {
                // The entry is made before the lock is taken, so the mutex covers only the shared
                // list and the failure counter.
                auto entry = Testing::CopyUdpReceived(sender, args, true);
                std::function<void()> fail;
                {
                    std::lock_guard lock(m_mutex);
                    m_deliveries.push_back(std::move(entry));
                    // Counts down once per delivery. After FailFirst(2, f) the first two
                    // deliveries copy f and bring the counter to 0; the third leaves fail empty
                    // and returns normally.
                    if (m_failuresLeft > 0) {
                        --m_failuresLeft;
                        fail = m_fail;
                    }
                }
                // Called on the copy after the lock is released, because m_mutex is not recursive
                // and a callback that read this listener would deadlock. The entry is already
                // stored, so a failing delivery still shows in Count().
                if (fail) fail();
            });
        communicator.OnError().Subscribe([this](void*, const QString& message) {
            std::lock_guard lock(m_mutex);
            m_errors.push_back(message);
        });
    }

    // Counter and callback change under one lock, so a delivery on the other thread cannot see the
    // new count with the old callback. Call it before the datagrams are sent.
    void FailFirst(int count, std::function<void()> fail) {
        std::lock_guard lock(m_mutex);
        m_failuresLeft = count;
        m_fail = std::move(fail);
    }
    // Returns a copy, so a test can index and compare the list while more datagrams are being
    // recorded. Two calls may give different lengths; take one copy when several checks must
    // agree.
    std::vector<Testing::UdpReceived> Deliveries() const {
        std::lock_guard lock(m_mutex);
        return m_deliveries;
    }
    std::size_t Count() const { return Deliveries().size(); }
    // Handed out as a copy under the lock, in the order raised; comparing the whole list also
    // proves that no further error came.
    QStringList Errors() const {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }

private:
    // Guards all the fields below; mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::vector<Testing::UdpReceived> m_deliveries;
    QStringList m_errors;
    int m_failuresLeft = 0;
    std::function<void()> m_fail;
};

// Used in two roles: as the unicast destination for replies to the unit, and as a group address
// that is not multicast, which makes the join fail.
const HostName LOOPBACK(QStringLiteral("127.0.0.1"));
const HostName DEFAULT_GROUP(QStringLiteral("239.254.50.123"));

// Works on its own copy and lets joined and expected interfaces be compared without regard to the
// order of joining.
QStringList Sorted(QStringList names) {
    names.sort();
    return names;
}

}  // namespace

// Qt Test runs the private slots; a slot ending in _data supplies the rows of the test it is named
// after. init and cleanup run around each row, so a row starts with fresh settings and no leftover
// interfaces. The members are what the communicator is configured with, and a test may change them
// before or after constructing it.
class tst_UdpBridgeCommunicator : public QObject {
    Q_OBJECT

private:
    // Empty when the private network was entered; otherwise the reason it was not, which also
    // serves as the skip message.
    QString m_noPrivateNetwork;
    // What the communicator is given at each start.
    QString m_port;
    HostName m_group = DEFAULT_GROUP;
    // Empty means every interface that can join; otherwise only the names listed, and a name that
    // does not exist is passed over without an error.
    QStringList m_interfaces;
    // What Start reports with the fixture's settings.
    QStringList m_startErrors;

    // A veth pair NAME0/NAME1, both up, with 10.99.N.1 and 10.99.N.2.
    static QString AddVethPair(const QString& name, int subnet) {
        const QString a = name + u'0';
        const QString b = name + u'1';
        const QString net = QStringLiteral("10.99.") + QString::number(subnet) + u'.';
        // The order matters: the link must exist before it can take addresses, and both ends are
        // set up last, so they already have an address when they come up.
        for (const QStringList& command :
             {QStringList{"link", "add", a, "type", "veth", "peer", "name", b},
              QStringList{"addr", "add", net + u'1' + QStringLiteral("/24"), "dev", a},
              QStringList{"addr", "add", net + u'2' + QStringLiteral("/24"), "dev", b},
              QStringList{"link", "set", a, "up"}, QStringList{"link", "set", b, "up"}}) {
            // Stops at the first command that fails and returns its text. What was made so far
            // stays, and cleanup removes it; an empty result means the whole pair is ready.
            const QString failure = Testing::RunIp(command);
            if (!failure.isEmpty()) return failure;
        }
        return {};
    }

    // Builds the settings anew at each call from the members as they are then. A test can
    // therefore change m_port or m_group on a living communicator and have the next start or
    // settings change pick it up.
    UdpBridgeCommunicator::SettingsSource Source() {
        return [this] { return Model::MulticastSettings{m_group, m_port, m_interfaces}; };
    }

    // Sends to the group and a marker by unicast; whether the group datagram
    // arrived by the time the marker did.
    static bool GroupDatagramArrives(const Listener& listener, const HostName& group,
                                     const QString& port) {
        // Remembered so that only new deliveries count. With 3 entries before, the group datagram
        // must be at index 3 and the marker at index 4.
        const std::size_t before = listener.Count();
        QUdpSocket unit;
        unit.writeDatagram(QByteArray("group"), QHostAddress(group.DisplayName()), port.toUShort());
        // The marker bounds the wait for a datagram that may not come: it is sent second from the
        // same socket and needs no group membership, so once it is in, a missing group datagram
        // counts as not delivered.
        unit.writeDatagram(QByteArray("marker"), QHostAddress::LocalHost, port.toUShort());
        if (!QTest::qWaitFor(
                [&] {
                    const auto all = listener.Deliveries();
                    // The size check is needed when the helper runs twice on one listener: the
                    // last entry is then still the marker of the earlier call and would end the
                    // wait at once.
                    return all.size() > before && all.back().bytes == "marker";
                },
                5000)) {
            return false;
        }
        const auto all = listener.Deliveries();
        // Exactly two new entries are required, so a group datagram that was delivered twice, for
        // instance through two memberships, gives false as well.
        return all.size() == before + 2 && all[before].bytes == "group";
    }

private slots:
    void initTestCase() {
        // Runs once before all tests, and the result holds for the whole run; each test that needs
        // real joins looks at this string.
        m_noPrivateNetwork = Testing::EnterUdpTestNetwork();
        if (!m_noPrivateNetwork.isEmpty()) {
            m_noPrivateNetwork += QStringLiteral(
                "; joining a group on the host would send membership reports beyond loopback");
        }
    }

    // Pairs a test made go with it, also when it failed half-way.
    void cleanup() {
        // Without the private network the names would be looked up, and deleted, among the host's
        // own interfaces.
        if (!m_noPrivateNetwork.isEmpty()) return;
        // One end of each pair is enough, since deleting a veth end removes its peer. A test that
        // creates a pair under a new name has to add it here, or the pair stays for the following
        // rows.
        for (const char* name : {"ktveth0", "ktnew0", "ktflap0"}) {
            // The index is 0 for a name that does not exist, so pairs that were not made or are
            // already deleted are passed over.
            if (::if_nametoindex(name) != 0)
                Testing::RunIp({"link", "del", QString::fromLatin1(name)});
        }
    }

    // Runs before every data row. It undoes what a test changed in the group and the interface
    // list, and the new port keeps a row independent of the sockets used by the one before.
    void init() {
        m_port = Testing::FreeUdpPort();
        m_group = DEFAULT_GROUP;
        m_interfaces.clear();
        if (!m_noPrivateNetwork.isEmpty()) {
            // On the host, a group address the system refuses at once keeps the join from
            // reaching the network; the bound socket still receives unicast.
            m_group = LOOPBACK;
            // The refused join makes each start raise this one error. Tests that run in both
            // environments compare with m_startErrors, which stays empty in the private network.
            m_startErrors = QStringList{UdpBridgeCommunicator::SOCKET_ERROR};
        }
    }

    void deliversDatagramsOfAnySize_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("status packet") << 24;
        // An IPv4 packet holds at most 65535 bytes; less 20 for the IP header and 8 for the UDP
        // header, 65507 remain for data.
        QTest::newRow("largest IPv4 datagram") << 65507;
    }
    // Uses unicast only, so it also runs where no group can be joined. Besides the bytes it checks
    // the addresses, the sender pointer and the thread that come with a delivery.
    void deliversDatagramsOfAnySize() {
        QFETCH(int, size);
        UdpBridgeCommunicator communicator(Source());
        Listener listener(communicator);
        QCoro::waitFor(communicator.Start());
        QCOMPARE(listener.Errors(), m_startErrors);

        QUdpSocket unit;
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        const QByteArray data = Testing::UdpPattern(size);
        QCOMPARE(unit.writeDatagram(data, QHostAddress::LocalHost, m_port.toUShort()),
                 qint64(size));

        // Delivery happens on another thread, so the count is polled. An empty datagram has to
        // raise the event as well, which is why the row of size 0 also expects one entry.
        QTRY_COMPARE(listener.Count(), std::size_t(1));
        const Testing::UdpReceived got = listener.Deliveries().front();
        QCOMPARE(got.unconsumed, std::size_t(size));
        QCOMPARE(got.bytes, data);
        // Datagrams of 0 or 1 byte have no first word to compare. The expected word is
        // little-endian: bytes 0x01 0x02 give 0x0201. The casts to unsigned keep a byte of 0x80 or
        // more from spreading its sign into the high byte.
        if (size >= 2) {
            QCOMPARE(*got.firstWord, std::uint16_t(static_cast<std::uint8_t>(data[0]) |
                                                   static_cast<std::uint8_t>(data[1]) << 8));
        }
        QCOMPARE(got.remoteAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(got.remotePort, QString::number(unit.localPort()));
        QCOMPARE(got.localAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(got.sender, static_cast<void*>(&communicator));
        // Handlers run away from the thread that called Start, so a subscriber has to protect its
        // own data as Listener does.
        QVERIFY(got.thread != QThread::currentThread());
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
    }

    // Here the datagram goes to the group address, so it arrives only if the start also joined the
    // group; a bound socket alone would not do.
    void deliversGroupDatagrams() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        UdpBridgeCommunicator communicator(Source());
        Listener listener(communicator);
        QCoro::waitFor(communicator.Start());
        QUdpSocket unit;
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        const QByteArray status = Testing::UdpPattern(24);
        unit.writeDatagram(status, QHostAddress(m_group.DisplayName()), m_port.toUShort());
        QTRY_VERIFY(listener.Count() >= 1);
        QCOMPARE(listener.Deliveries().front().bytes, status);
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
    }

    void sendsFromMulticastPort_data() {
        QTest::addColumn<bool>("throughWriter");
        QTest::newRow("SendDatagram") << false;
        QTest::newRow("data writer on the stream") << true;
    }
    // Both ways of sending must give the same datagram, with the multicast port as its source
    // port.
    void sendsFromMulticastPort() {
        QFETCH(bool, throughWriter);
        QUdpSocket unit;
        // Port 0 lets the system choose a free one; localPort() then tells the communicator where
        // to send.
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        UdpBridgeCommunicator communicator(Source());
        QCoro::waitFor(communicator.Start());
        const auto stream = QCoro::waitFor(
            communicator.GetOutputStreamFor(LOOPBACK, QString::number(unit.localPort())));
        QVERIFY(stream);

        const QByteArray request = Testing::UdpPattern(24);
        if (throughWriter) {
            Platform::DataWriter writer(stream);
            writer.SetByteOrder(Platform::ByteOrder::LittleEndian);
            for (const char byte : request) writer.WriteByte(static_cast<std::uint8_t>(byte));
            // The writer must report all 24 bytes as stored, and the check below shows that they
            // left as one datagram and not as one per byte.
            QCOMPARE(QCoro::waitFor(writer.StoreAsync()), std::size_t(request.size()));
        } else {
            QVERIFY(!Testing::FaultOf(communicator.SendDatagram(request, stream)));
        }
        const QNetworkDatagram datagram = Testing::ReceiveUdpDatagram(unit);
        QVERIFY(datagram.isValid());
        QCOMPARE(datagram.data(), request);
        // A unit that answers to the source port of a request thereby reaches the socket on which
        // the communicator listens.
        QCOMPARE(datagram.senderPort(), m_port.toInt());
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
    }

    // A program holding the port without sharing keeps it; the transport
    // reports it and receives nothing.
    void takenPortRaisesError() {
        QUdpSocket owner;
        // DontShareAddress makes the port exclusive, so the communicator's bind must fail even
        // though it is willing to share.
        QVERIFY(owner.bind(QHostAddress::AnyIPv4, m_port.toUShort(), QUdpSocket::DontShareAddress));
        UdpBridgeCommunicator communicator(Source());
        Listener listener(communicator);
        // A failed bind does not fault the task: it is told through OnError and through
        // IsRunning(), so a caller that only awaits Start has to look there.
        QVERIFY(!Testing::FaultOf(communicator.Start()));
        QCOMPARE(listener.Errors(), QStringList{QStringLiteral("Can't create a network socket")});
        QVERIFY(!communicator.IsRunning());
        QVERIFY(!communicator.State().bound);
        // The state keeps the port that was asked for although nothing is bound to it.
        QCOMPARE(communicator.State().port, m_port);

        // The datagram reaches the owner, not the communicator.
        QUdpSocket unit;
        unit.writeDatagram(QByteArray("status"), QHostAddress::LocalHost, m_port.toUShort());
        QVERIFY(owner.waitForReadyRead(5000));
        QCOMPARE(owner.receiveDatagram().data(), QByteArray("status"));
        QCOMPARE(listener.Count(), std::size_t(0));
        QVERIFY(Testing::FaultOf(
            communicator.GetOutputStreamFor(LOOPBACK, QString::number(unit.localPort()))));
        // A start that failed still counts as started: stopping ends the attempt.
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
    }

    // The port freed, the next start binds: nothing of the failed one stays in the way.
    void startAfterFailureBinds() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        // Held by pointer so that the port can be freed in the middle of the test.
        auto owner = std::make_unique<QUdpSocket>();
        QVERIFY(
            owner->bind(QHostAddress::AnyIPv4, m_port.toUShort(), QUdpSocket::DontShareAddress));
        UdpBridgeCommunicator communicator(Source());
        Listener listener(communicator);
        QCoro::waitFor(communicator.Start());
        QVERIFY(!communicator.IsRunning());
        owner.reset();
        // Started again without a Stop in between: a start that did not bind must not turn the
        // next one into a call with no effect.
        QCoro::waitFor(communicator.Start());
        QVERIFY(communicator.IsRunning());
        // Exactly one entry: the first start raised it, and the successful one added none.
        QCOMPARE(listener.Errors(), QStringList{UdpBridgeCommunicator::SOCKET_ERROR});
        QVERIFY(GroupDatagramArrives(listener, m_group, m_port));
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
    }

    // A second receiver on the host (the command-line tool, or another copy of
    // the application) that shares the port: both start and both get each
    // group datagram.
    void sharesPortWithAnotherReceiver_data() {
        QTest::addColumn<bool>("communicatorFirst");
        QTest::newRow("other receiver first") << false;
        QTest::newRow("communicator first") << true;
    }
    // Both communicators read the same source, hence the same group and port. Both orders are
    // tried because the one that binds first must permit sharing just as the second must ask for
    // it.
    void sharesPortWithAnotherReceiver() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        QFETCH(bool, communicatorFirst);
        UdpBridgeCommunicator communicator(Source());
        Listener listener(communicator);
        UdpBridgeCommunicator second(Source());
        Listener secondListener(second);
        if (communicatorFirst) QCoro::waitFor(communicator.Start());
        QCoro::waitFor(second.Start());
        if (!communicatorFirst) QCoro::waitFor(communicator.Start());
        QCOMPARE(listener.Errors(), QStringList());
        QCOMPARE(secondListener.Errors(), QStringList());

        QUdpSocket unit;
        // Sent to the group because the system hands a multicast datagram to each joined socket,
        // whereas a unicast one on a shared port would go to just one of them.
        unit.writeDatagram(QByteArray("status"), QHostAddress(m_group.DisplayName()),
                           m_port.toUShort());
        QTRY_COMPARE(listener.Count(), std::size_t(1));
        QTRY_COMPARE(secondListener.Count(), std::size_t(1));
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
        QVERIFY(!Testing::FaultOf(second.Stop()));
    }

    // A group that is no multicast address: reported, but the socket stays
    // bound, so units can still be reached; starting again changes nothing.
    void groupThatIsNoMulticastAddressRaisesError() {
        m_group = LOOPBACK;
        UdpBridgeCommunicator communicator(Source());
        Listener listener(communicator);
        QVERIFY(!Testing::FaultOf(communicator.Start()));
        QCOMPARE(listener.Errors(), QStringList{QStringLiteral("Can't create a network socket")});
        // Unlike a port that is taken, a failed join leaves the communicator running. The same
        // error text therefore stands for both cases, and IsRunning() tells them apart.
        QVERIFY(communicator.IsRunning());
        QCOMPARE(communicator.State().joinedInterfaces, QStringList());
        QUdpSocket unit;
        unit.writeDatagram(QByteArray("unicast"), QHostAddress::LocalHost, m_port.toUShort());
        QTRY_COMPARE(listener.Count(), std::size_t(1));
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
        // Stopping must release the port even though there was no group to leave.
        QVERIFY(Testing::UdpPortIsFree(m_port));
    }

    // Follows one communicator through a change of both group and port, with a stream opened
    // before the change to see what becomes of it.
    void settingsChangeMovesToNewGroupAndPort() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        UdpBridgeCommunicator communicator(Source());
        Listener listener(communicator);
        QCoro::waitFor(communicator.Start());
        QUdpSocket unit;
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        const auto stream = QCoro::waitFor(
            communicator.GetOutputStreamFor(LOOPBACK, QString::number(unit.localPort())));
        const QString oldPort = m_port;
        const QHostAddress oldGroup(m_group.DisplayName());

        const QString newPort = Testing::FreeUdpPort();
        const QHostAddress newGroup(QStringLiteral("239.1.2.3"));
        m_port = newPort;
        m_group = HostName(newGroup.toString());
        // Changing the members has no effect on the bound socket until this call reads the source
        // again and moves to the new group and port.
        QVERIFY(!Testing::FaultOf(communicator.OnMulticastSettingsChanged()));
        QCOMPARE(listener.Errors(), QStringList());
        QCOMPARE(communicator.State().group, QStringLiteral("239.1.2.3"));
        QCOMPARE(communicator.State().port, newPort);

        // The old port is let go entirely.
        QVERIFY(Testing::UdpPortIsFree(oldPort));
        // The datagrams to the old addresses go out first, so if the old socket still received,
        // they would stand ahead of the new ones and the checks on got[0] and got[1] would fail.
        unit.writeDatagram(QByteArray("old group"), oldGroup, oldPort.toUShort());
        unit.writeDatagram(QByteArray("old unicast"), QHostAddress::LocalHost, oldPort.toUShort());
        unit.writeDatagram(QByteArray("new group"), newGroup, newPort.toUShort());
        unit.writeDatagram(QByteArray("new unicast"), QHostAddress::LocalHost, newPort.toUShort());
        QTRY_COMPARE(listener.Count(), std::size_t(2));
        const auto got = listener.Deliveries();
        QCOMPARE(got[0].bytes, QByteArray("new group"));
        QCOMPARE(got[1].bytes, QByteArray("new unicast"));

        // Streams of the old socket stop working; new ones send from the new port.
        QVERIFY(Testing::FaultOf(communicator.SendDatagram(QByteArray("stale"), stream)));
        const auto fresh = QCoro::waitFor(
            communicator.GetOutputStreamFor(LOOPBACK, QString::number(unit.localPort())));
        QVERIFY(!Testing::FaultOf(communicator.SendDatagram(QByteArray("fresh"), fresh)));
        const QNetworkDatagram datagram = Testing::ReceiveUdpDatagram(unit);
        QVERIFY(datagram.isValid());
        QCOMPARE(datagram.data(), QByteArray("fresh"));
        QCOMPARE(datagram.senderPort(), newPort.toInt());
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
    }

    void failingSubscriberDoesNotStopDeliveries_data() {
        QTest::addColumn<bool>("standardException");
        QTest::newRow("std::exception") << true;
        QTest::newRow("other exception") << false;
    }
    // Two kinds are thrown because a catch of std::exception alone would let the int through, and
    // an exception that leaves the receiving thread would end deliveries.
    void failingSubscriberDoesNotStopDeliveries() {
        QFETCH(bool, standardException);
        UdpBridgeCommunicator communicator(Source());
        Listener listener(communicator);
        // The first two deliveries throw and the third does not, so it shows that reception goes
        // on after repeated failures. All three are counted, since Listener records before it
        // throws.
        listener.FailFirst(2, [standardException] {
            if (standardException) throw std::runtime_error("subscriber fails");
            throw 42;
        });
        QCoro::waitFor(communicator.Start());
        QUdpSocket unit;
        for (const char* text : {"first", "second", "third"}) {
            unit.writeDatagram(QByteArray(text), QHostAddress::LocalHost, m_port.toUShort());
        }
        QTRY_COMPARE(listener.Count(), std::size_t(3));
        QCOMPARE(listener.Deliveries().back().bytes, QByteArray("third"));
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
    }

    void faultsWithoutSocket_data() {
        QTest::addColumn<bool>("startedAndStopped");
        QTest::newRow("never started") << false;
        QTest::newRow("stopped") << true;
    }
    // Each operation that needs a started communicator must fault through its task, in the same
    // way whether it was never started or has been stopped.
    void faultsWithoutSocket() {
        QFETCH(bool, startedAndStopped);
        UdpBridgeCommunicator communicator(Source());
        Listener listener(communicator);
        if (startedAndStopped) {
            QCoro::waitFor(communicator.Start());
            QVERIFY(!Testing::FaultOf(communicator.Stop()));
        }
        QVERIFY(Testing::FaultOf(communicator.Stop()));
        QVERIFY(
            Testing::FaultOf(communicator.GetOutputStreamFor(LOOPBACK, QStringLiteral("41161"))));
        // Passes a null stream, since none can be had without a socket.
        QVERIFY(Testing::FaultOf(communicator.SendDatagram(QByteArray("x"), nullptr)));
        QVERIFY(Testing::FaultOf(communicator.OnMulticastSettingsChanged()));
        // These faults go to the caller alone; the error event holds only what the start itself
        // raised.
        QCOMPARE(listener.Errors(), startedAndStopped ? m_startErrors : QStringList());
    }

    void streamAfterStopFaults() {
        QUdpSocket unit;
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        UdpBridgeCommunicator communicator(Source());
        QCoro::waitFor(communicator.Start());
        const auto stream = QCoro::waitFor(
            communicator.GetOutputStreamFor(LOOPBACK, QString::number(unit.localPort())));
        QVERIFY(!Testing::FaultOf(communicator.Stop()));

        QVERIFY(Testing::FaultOf(communicator.SendDatagram(QByteArray("late"), stream)));
        Platform::DataWriter writer(stream);
        // Writing into the writer is not expected to fail; the fault belongs to the store, which
        // is when the data goes to the stream.
        writer.WriteUInt32(1);
        QVERIFY(Testing::FaultOf(writer.StoreAsync()));
        QVERIFY(!unit.hasPendingDatagrams());
    }

    // Calls issued one after another without waiting for any, as a quick
    // Deactivate and Activate or a double click on Apply do: they run in the
    // order called, and the transport ends bound and joined, or stopped with
    // its port free, never half of each.
    void callOrdersEndBoundOrStopped_data() {
        QTest::addColumn<bool>("startedFirst");
        QTest::addColumn<QString>("calls");
        // One character per call, x for a fault and - for none; an empty text means that no call
        // faults.
        QTest::addColumn<QString>("faulting");
        QTest::addColumn<bool>("endsBound");
        QTest::newRow("stop, start") << true << "stop start"
                                     << "" << true;
        QTest::newRow("start, start") << false << "start start"
                                      << "" << true;
        QTest::newRow("start twice while bound") << true << "start start"
                                                 << "" << true;
        // The first stop ends the run and the second finds nothing to stop, so only the second
        // faults. A settings change after a stop faults for the same reason.
        QTest::newRow("stop, stop") << true << "stop stop"
                                    << "-x" << false;
        QTest::newRow("start, stop") << false << "start stop"
                                     << "" << false;
        QTest::newRow("stop, start, stop, start") << true << "stop start stop start"
                                                  << "" << true;
        QTest::newRow("change, stop") << true << "change stop"
                                      << "" << false;
        QTest::newRow("stop, change") << true << "stop change"
                                      << "-x" << false;
        QTest::newRow("change, change") << true << "change change"
                                        << "" << true;
        QTest::newRow("change, stop, start") << true << "change stop start"
                                             << "" << true;
        QTest::newRow("stop, start, change") << true << "stop start change"
                                             << "" << true;
    }
    void callOrdersEndBoundOrStopped() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        QFETCH(bool, startedFirst);
        QFETCH(QString, calls);
        QFETCH(QString, faulting);
        QFETCH(bool, endsBound);
        UdpBridgeCommunicator communicator(Source());
        Listener listener(communicator);
        if (startedFirst) QCoro::waitFor(communicator.Start());

        // Each started at once; the first runs until it waits, the others queue.
        std::vector<QCoro::Task<std::optional<QString>>> tasks;
        // Turns a fault into a value, so that one faulting call does not keep the test from
        // collecting the others. The task is taken by value, which keeps it alive in the
        // coroutine's own frame after capture has returned to the loop.
        const auto capture = [](QCoro::Task<> task) -> QCoro::Task<std::optional<QString>> {
            try {
                co_await std::move(task);
            } catch (const std::exception& error) {
                co_return QString::fromUtf8(error.what());
            }
            co_return std::nullopt;
        };
        // No call is awaited inside the loop; that is what makes them overlap. A word other than
        // these three adds no task, so a misspelt row would silently test less.
        for (const QString& call : calls.split(u' ')) {
            if (call == u"start") tasks.push_back(capture(communicator.Start()));
            if (call == u"stop") tasks.push_back(capture(communicator.Stop()));
            if (call == u"change")
                tasks.push_back(capture(communicator.OnMulticastSettingsChanged()));
        }
        QString faults;
        // The tasks are awaited in the order of the calls, so character n belongs to call n: "stop
        // stop" gives "-x".
        for (auto& task : tasks) faults += QCoro::waitFor(std::move(task)) ? u'x' : u'-';
        // An empty expectation becomes one dash per task, so four calls without a fault compare
        // with "----".
        QCOMPARE(faults, faulting.isEmpty() ? QString(tasks.size(), u'-') : faulting);
        QCOMPARE(listener.Errors(), QStringList());
        QCOMPARE(communicator.IsRunning(), endsBound);
        if (endsBound) {
            // Being bound and joined is checked from outside too: by the port, by a real datagram
            // and by the system's own group list, so a wrong state report cannot hide a
            // half-finished start.
            QVERIFY(!Testing::UdpPortIsFree(m_port));
            QVERIFY(GroupDatagramArrives(listener, m_group, m_port));
            QCOMPARE(communicator.State().joinedInterfaces, QStringList{QStringLiteral("lo")});
            QCOMPARE(Testing::IgmpGroupsOn(QStringLiteral("lo")).count(m_group.DisplayName()), 1);
            QVERIFY(!Testing::FaultOf(communicator.Stop()));
        }
        // Stopped: the port is free and the group left.
        QVERIFY(Testing::UdpPortIsFree(m_port));
        QVERIFY(!Testing::IgmpGroupsOn(QStringLiteral("lo")).contains(m_group.DisplayName()));
    }

    // The group is joined on every interface that can, or on those chosen
    // by name; an interface that appears later is joined, one that goes is
    // left, and datagrams on the others keep arriving meanwhile.
    void joinsChosenInterfacesAndFollowsChanges_data() {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("joinedAtStart");
        QTest::addColumn<QStringList>("joinedWithNewOne");
        QTest::newRow("all") << QStringList() << QStringList{"lo", "ktveth0", "ktveth1"}
                             << QStringList{"lo", "ktveth0", "ktveth1", "ktnew0", "ktnew1"};
        QTest::newRow("loopback only")
            << QStringList{"lo"} << QStringList{"lo"} << QStringList{"lo"};
        QTest::newRow("one of the pair and the new one")
            << QStringList{"ktveth1", "ktnew0"} << QStringList{"ktveth1"}
            << QStringList{"ktveth1", "ktnew0"};
        QTest::newRow("absent interface")
            << QStringList{"nosuch0"} << QStringList() << QStringList();
    }
    // Walks one new pair through its stages, created, up, addressed and deleted, and compares the
    // joined interfaces after each. Refreshing by hand makes every stage take effect before it is
    // checked.
    void joinsChosenInterfacesAndFollowsChanges() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, joinedAtStart);
        QFETCH(QStringList, joinedWithNewOne);
        QCOMPARE(AddVethPair(QStringLiteral("ktveth"), 1), QString());
        m_interfaces = chosen;
        UdpBridgeCommunicator communicator(Source());
        Listener listener(communicator);
        QCoro::waitFor(communicator.Start());
        QCOMPARE(Sorted(communicator.State().joinedInterfaces), Sorted(joinedAtStart));
        for (const QString& name :
             {QStringLiteral("lo"), QStringLiteral("ktveth0"), QStringLiteral("ktveth1")}) {
            // Compares the system's group list with the expectation in both directions: an
            // interface that was not chosen must not have the group.
            QCOMPARE(Testing::IgmpGroupsOn(name).contains(m_group.DisplayName()),
                     joinedAtStart.contains(name));
        }

        // A pair that comes up later, its address last.
        QCOMPARE(
            Testing::RunIp({"link", "add", "ktnew0", "type", "veth", "peer", "name", "ktnew1"}),
            QString());
        // The new pair exists but is down, so nothing may be joined yet, not even by the row that
        // names ktnew0.
        communicator.RefreshMemberships();
        QCOMPARE(Sorted(communicator.State().joinedInterfaces), Sorted(joinedAtStart));
        QCOMPARE(Testing::RunIp({"link", "set", "ktnew0", "up"}), QString());
        QCOMPARE(Testing::RunIp({"link", "set", "ktnew1", "up"}), QString());
        // Up but still without an IPv4 address: the joined set must remain as it was at the start.
        communicator.RefreshMemberships();
        QCOMPARE(Sorted(communicator.State().joinedInterfaces), Sorted(joinedAtStart));
        QCOMPARE(Testing::RunIp({"addr", "add", "10.99.2.1/24", "dev", "ktnew0"}), QString());
        QCOMPARE(Testing::RunIp({"addr", "add", "10.99.2.2/24", "dev", "ktnew1"}), QString());
        // With its address the new pair can be joined. In the "all" row the set grows from three
        // names to five; in the row that names ktnew0 it grows from one to two.
        communicator.RefreshMemberships();
        QCOMPARE(Sorted(communicator.State().joinedInterfaces), Sorted(joinedWithNewOne));
        QCOMPARE(Testing::IgmpGroupsOn(QStringLiteral("ktnew0")).contains(m_group.DisplayName()),
                 joinedWithNewOne.contains(QStringLiteral("ktnew0")));
        // Datagrams are tried only in rows that join lo; the other rows rest on the membership
        // checks alone.
        if (joinedAtStart.contains(QStringLiteral("lo"))) {
            QVERIFY(GroupDatagramArrives(listener, m_group, m_port));
        }

        // Gone again: left, and the others stay.
        QCOMPARE(Testing::RunIp({"link", "del", "ktnew0"}), QString());
        communicator.RefreshMemberships();
        QCOMPARE(Sorted(communicator.State().joinedInterfaces), Sorted(joinedAtStart));
        if (joinedAtStart.contains(QStringLiteral("lo"))) {
            QVERIFY(GroupDatagramArrives(listener, m_group, m_port));
        }
        // Neither a chosen interface that is absent nor one that vanishes counts as an error.
        QCOMPARE(listener.Errors(), QStringList());
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
        QVERIFY(!Testing::IgmpGroupsOn(QStringLiteral("lo")).contains(m_group.DisplayName()));
    }

    // An interface that goes down is left and joined again once it is back up.
    void interfaceDownAndUpIsLeftAndJoinedAgain() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        QCOMPARE(AddVethPair(QStringLiteral("ktflap"), 3), QString());
        // Only one end is chosen, so the joined list is either this single name or empty and needs
        // no sorting.
        m_interfaces = QStringList{QStringLiteral("ktflap0")};
        UdpBridgeCommunicator communicator(Source());
        QCoro::waitFor(communicator.Start());
        QCOMPARE(communicator.State().joinedInterfaces, m_interfaces);
        QCOMPARE(Testing::RunIp({"link", "set", "ktflap0", "down"}), QString());
        // The interface still exists with its name, so going down alone must be enough to drop it
        // from the list.
        communicator.RefreshMemberships();
        QCOMPARE(communicator.State().joinedInterfaces, QStringList());
        QCOMPARE(Testing::RunIp({"link", "set", "ktflap0", "up"}), QString());
        communicator.RefreshMemberships();
        QCOMPARE(communicator.State().joinedInterfaces, m_interfaces);
        // Asks the system as well, because the communicator could list the interface again without
        // having renewed the membership.
        QVERIFY(Testing::IgmpGroupsOn(QStringLiteral("ktflap0")).contains(m_group.DisplayName()));
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
    }
};

// Runs the tests with a core application, which gives the event loop that the polling and the
// awaited tasks need, without a display. The moc output is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(tst_UdpBridgeCommunicator)
#include "tst_UdpBridgeCommunicator.moc"
