#include <net/if.h>

#include <QCoroTask>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QUdpSocket>
#include <atomic>
#include <mutex>
#include <span>
#include <stdexcept>
#include <vector>

#include "Platform/DatagramSocket.h"
#include "support/TaskWaiting.h"
#include "support/UdpPrivateNetwork.h"
#include "support/UdpReceived.h"
#include "support/UdpTestPorts.h"

using namespace KelmControl;
using Platform::DatagramSocket;
using Platform::HostName;

namespace {

// Collects what the receive thread raises.
class Recorder {
public:
    // The subscribed handler keeps a pointer to this recorder, so the recorder must not be
    // destroyed or moved while the socket can still deliver.
    void Attach(DatagramSocket& socket) {
        socket.MessageReceived().Subscribe(
            [this](void* sender, const Platform::DatagramReceivedArgs& args) {
                // The copy is made before the lock is taken, while args is still valid, so the
                // mutex is held just for the push_back.
                auto entry = Testing::CopyUdpReceived(sender, args);
                std::lock_guard lock(m_mutex);
                m_received.push_back(std::move(entry));
            });
    }
    // Returns a copy, made before the guard lets go of the mutex, so a test can walk the result
    // while the receive thread appends more.
    std::vector<Testing::UdpReceived> Snapshot() const {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // Takes the mutex through Snapshot; calling it with m_mutex already held would deadlock, as
    // std::mutex is not recursive.
    std::size_t Count() const { return Snapshot().size(); }

private:
    mutable std::mutex m_mutex;
    std::vector<Testing::UdpReceived> m_received;
};

// A view, not a copy: the QByteArray has to stay alive and unchanged until the write that uses the
// span has completed. An empty array gives a span of length 0.
std::span<const std::uint8_t> Bytes(const QByteArray& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.constData()),
            static_cast<std::size_t>(data.size())};
}

const HostName LOOPBACK(QStringLiteral("127.0.0.1"));
const HostName GROUP(QStringLiteral("239.254.50.123"));

// "lo" is the loopback interface's name on Linux. if_nametoindex gives 0 if there is no such
// interface, an index that joinRefuses expects a join to reject.
int LoopbackIndex() { return static_cast<int>(::if_nametoindex("lo")); }

}  // namespace

class tst_DatagramSocket : public QObject {
    Q_OBJECT

private:
    // Empty when the multicast tests can run, otherwise the reason they pass to QSKIP.
    QString m_noPrivateNetwork;

    // A socket bound to a free port, with the port as text.
    static QString BindToFreePort(DatagramSocket& socket) {
        const QString port = Testing::FreeUdpPort();
        // waitFor runs an event loop until the bind has completed, so callers can send to the port
        // as soon as this helper returns.
        QCoro::waitFor(socket.BindServiceNameAsync(port));
        return port;
    }

private slots:
    void initTestCase() {
        // A reason in the result is logged and does not fail the run: the unicast tests need
        // nothing but loopback.
        m_noPrivateNetwork = Testing::EnterUdpTestNetwork();
        if (!m_noPrivateNetwork.isEmpty())
            qInfo("Multicast cases skip: %s", qPrintable(m_noPrivateNetwork));
    }

    void receivesDatagramsOfAnySize_data() {
        QTest::addColumn<int>("size");
        // A datagram without payload is still a datagram and must raise the event, unlike a
        // zero-length read on a stream, which means its end.
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("status packet") << 24;
        // The IPv4 total length is at most 65535 bytes; less 20 for the IP header and 8 for the
        // UDP header, 65507 remain for the payload.
        QTest::newRow("largest IPv4 datagram") << 65507;
    }
    void receivesDatagramsOfAnySize() {
        QFETCH(int, size);
        DatagramSocket socket;
        Recorder recorder;
        recorder.Attach(socket);
        const QString port = BindToFreePort(socket);
        QUdpSocket sender;
        QVERIFY(sender.bind(QHostAddress::LocalHost, 0));
        const QByteArray data = Testing::UdpPattern(size);
        // writeDatagram returns -1 on failure, so comparing with the size tells a sent empty
        // datagram (0) from one that was never sent.
        QCOMPARE(sender.writeDatagram(data, QHostAddress::LocalHost, port.toUShort()),
                 qint64(size));

        QTRY_COMPARE(recorder.Count(), std::size_t(1));
        const Testing::UdpReceived got = recorder.Snapshot().front();
        QCOMPARE(got.unconsumed, std::size_t(size));
        QCOMPARE(got.bytes, data);
        QCOMPARE(got.order, Platform::ByteOrder::BigEndian);
        QCOMPARE(got.remoteAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(got.remotePort, QString::number(sender.localPort()));
        QCOMPARE(got.localAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(got.sender, static_cast<void*>(&socket));
        // Confirms that the handler ran off the test thread, which is why the recorder locks and
        // the count is polled.
        QVERIFY(got.thread != QThread::currentThread());
        // The recorder is declared after the socket and therefore destroyed before it. Waiting for
        // the cancellation here stops delivery before the handler's pointer to the recorder
        // dangles.
        QCoro::waitFor(socket.CancelIOAsync());
    }

    void deliversInOrderOnOneThread() {
        DatagramSocket socket;
        Recorder recorder;
        recorder.Attach(socket);
        const QString port = BindToFreePort(socket);
        QUdpSocket sender;
        constexpr int COUNT = 50;
        for (int i = 0; i < COUNT; ++i) {
            // The single payload byte is the sequence number, 0 to 49, so a lost, repeated or
            // swapped datagram shows up at its index in the check below.
            sender.writeDatagram(QByteArray(1, static_cast<char>(i)), QHostAddress::LocalHost,
                                 port.toUShort());
        }
        QTRY_COMPARE(recorder.Count(), std::size_t(COUNT));
        const auto all = recorder.Snapshot();
        for (int i = 0; i < COUNT; ++i) {
            QCOMPARE(all[i].bytes, QByteArray(1, static_cast<char>(i)));
            QCOMPARE(all[i].thread, all.front().thread);
        }
        QCoro::waitFor(socket.CancelIOAsync());
    }

    void throwingHandlerDoesNotStopReceiving() {
        DatagramSocket socket;
        int calls = 0;
        std::mutex mutex;
        // The count goes up before the throw, so reaching 2 proves that the second datagram was
        // delivered after the handler had thrown for the first. Unwinding releases the lock, so
        // the second call can take it.
        socket.MessageReceived().Subscribe([&](void*, const Platform::DatagramReceivedArgs&) {
            std::lock_guard lock(mutex);
            ++calls;
            throw std::runtime_error("handler fails");
        });
        const QString port = BindToFreePort(socket);
        QUdpSocket sender;
        sender.writeDatagram(QByteArray("a"), QHostAddress::LocalHost, port.toUShort());
        sender.writeDatagram(QByteArray("b"), QHostAddress::LocalHost, port.toUShort());
        // QTRY_VERIFY evaluates its expression again on each poll. The lambda is called in place
        // so that the lock is held for one look at a time and the handler can get in between.
        QTRY_VERIFY([&] {
            std::lock_guard lock(mutex);
            return calls == 2;
        }());
        QCoro::waitFor(socket.CancelIOAsync());
    }

    void cancelWaitsForRunningHandler() {
        DatagramSocket socket;
        QSemaphore entered;
        QSemaphore release;
        std::atomic<int> left = 0;
        // The two semaphores hold the receive thread at a known point: entered reports that a
        // handler is running, release keeps it there until the test lets it go.
        socket.MessageReceived().Subscribe([&](void*, const Platform::DatagramReceivedArgs&) {
            entered.release();
            release.acquire();
            ++left;
        });
        const QString port = BindToFreePort(socket);
        QUdpSocket sender;
        sender.writeDatagram(QByteArray("held"), QHostAddress::LocalHost, port.toUShort());
        sender.writeDatagram(QByteArray("after the cancel"), QHostAddress::LocalHost,
                             port.toUShort());
        // Blocks the test thread without an event loop, which works because the handler runs on
        // another thread.
        entered.acquire();

        bool cancelled = false;
        int leftWhenCancelled = -1;
        // Named, so that its captures outlive the coroutine's suspension.
        const auto cancelAndLook = [&]() -> QCoro::Task<> {
            // The count is read directly after the await, so it captures how many handlers had
            // finished at the moment the cancellation completed.
            co_await socket.CancelIOAsync();
            leftWhenCancelled = left;
            cancelled = true;
        };
        // A QCoro task starts running when it is called, so the cancellation is already under way
        // here. Processing events next gives it the chance to finish too early, which the check on
        // cancelled would catch.
        auto cancel = cancelAndLook();
        QCoreApplication::processEvents();
        QVERIFY(!cancelled);
        // Two permits, since the second datagram may also reach the handler before receiving
        // stops. With one permit that handler would block for good, and the cancellation with it.
        release.release(2);
        QCoro::waitFor(std::move(cancel));
        // The held handler had returned, and no handler ran after the cancellation completed.
        QVERIFY(leftWhenCancelled >= 1);
        // Either 1 or 2 is a valid count, depending on whether the second datagram got in before
        // the stop; what matters is that it no longer changes.
        QCOMPARE(left.load(), leftWhenCancelled);
    }

    void bindRefuses_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("takeFirst");
        // The port stays empty here because bindRefuses replaces it with the one its owner socket
        // was given.
        QTest::newRow("taken without sharing") << QString() << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("letters") << QStringLiteral("port") << false;
        QTest::newRow("negative") << QStringLiteral("-1") << false;
        // One above 65535, the largest 16-bit port; a conversion that merely truncated would turn
        // it into 0.
        QTest::newRow("too large") << QStringLiteral("65536") << false;
        // Number parsers often skip leading blanks, so this row demands that the text be digits
        // from its first character.
        QTest::newRow("leading space") << QStringLiteral(" 6111") << false;
    }
    void bindRefuses() {
        QFETCH(QString, port);
        QFETCH(bool, takeFirst);
        QUdpSocket owner;
        if (takeFirst) {
            QVERIFY(owner.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
            port = QString::number(owner.localPort());
        }
        DatagramSocket socket;
        // The result of FaultOf tests as true when the awaited task failed; the negated form
        // elsewhere in these tests asserts success.
        QVERIFY(Testing::FaultOf(socket.BindServiceNameAsync(port)));
    }

    // Another receiver that shares the port (as a second copy of the
    // application or the command-line tool does) gets its own copy of each
    // group datagram; so does this socket.
    void sharesPortWithAnotherReceiver() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        QUdpSocket other;
        const QString port = Testing::FreeUdpPort();
        QVERIFY(other.bind(QHostAddress::AnyIPv4, port.toUShort(), QUdpSocket::ShareAddress));
        QVERIFY(other.joinMulticastGroup(QHostAddress(GROUP.DisplayName())));
        DatagramSocket socket;
        Recorder recorder;
        recorder.Attach(socket);
        // Bound directly and not through BindToFreePort, because the port has to be the one the
        // other receiver already holds.
        QVERIFY(!Testing::FaultOf(socket.BindServiceNameAsync(port)));
        socket.JoinMulticastGroup(GROUP, LoopbackIndex());

        QUdpSocket unit;
        const QByteArray status = Testing::UdpPattern(24);
        // This sender names no multicast interface, so the routing table decides where the group
        // datagram leaves.
        QCOMPARE(unit.writeDatagram(status, QHostAddress(GROUP.DisplayName()), port.toUShort()),
                 qint64(24));
        QTRY_COMPARE(recorder.Count(), std::size_t(1));
        QCOMPARE(recorder.Snapshot().front().bytes, status);
        const QNetworkDatagram copy = Testing::ReceiveUdpDatagram(other);
        QVERIFY(copy.isValid());
        QCOMPARE(copy.data(), status);
        QCoro::waitFor(socket.CancelIOAsync());
    }

    void outputStreamSendsFromBoundPort_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("control packet") << 24;
        QTest::newRow("large") << 9000;
    }
    void outputStreamSendsFromBoundPort() {
        QFETCH(int, size);
        QUdpSocket unit;
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        DatagramSocket socket;
        const QString port = BindToFreePort(socket);
        const auto stream = QCoro::waitFor(
            socket.GetOutputStreamAsync(LOOPBACK, QString::number(unit.localPort())));
        const QByteArray first = Testing::UdpPattern(size);
        const QByteArray second = QByteArray("second");
        // Each write must become one datagram of its own. For the empty row that means a
        // zero-length datagram followed by "second", not a skipped write or two payloads joined
        // together.
        QCoro::waitFor(stream->WriteAsync(Bytes(first)));
        QCoro::waitFor(stream->WriteAsync(Bytes(second)));

        for (const QByteArray& expected : {first, second}) {
            const QNetworkDatagram datagram = Testing::ReceiveUdpDatagram(unit);
            QVERIFY(datagram.isValid());
            QCOMPARE(datagram.data(), expected);
            // Replies go to the port a datagram came from, so the stream has to send from the
            // bound port and not from a new one.
            QCOMPARE(datagram.senderPort(), port.toInt());
        }
        QCoro::waitFor(socket.CancelIOAsync());
    }

    // Each row pairs one unusable half with a valid other half, so the refusal can be put down to
    // that half alone.
    void outputStreamRefuses_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("domain name") << QStringLiteral("kelm.local") << QStringLiteral("41161");
        QTest::newRow("IPv6 address") << QStringLiteral("::1") << QStringLiteral("41161");
        QTest::newRow("port zero") << QStringLiteral("127.0.0.1") << QStringLiteral("0");
        QTest::newRow("port text") << QStringLiteral("127.0.0.1") << QStringLiteral("control");
    }
    void outputStreamRefuses() {
        QFETCH(QString, host);
        QFETCH(QString, port);
        DatagramSocket socket;
        BindToFreePort(socket);
        QVERIFY(Testing::FaultOf(socket.GetOutputStreamAsync(HostName(host), port)));
        QCoro::waitFor(socket.CancelIOAsync());
    }

    void closeRefusesSends_data() {
        QTest::addColumn<bool>("cancelFirst");
        QTest::newRow("closed while receiving") << false;
        QTest::newRow("cancelled, then closed") << true;
    }
    void closeRefusesSends() {
        QFETCH(bool, cancelFirst);
        QUdpSocket unit;
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        const QString unitPort = QString::number(unit.localPort());
        DatagramSocket socket;
        const QString port = BindToFreePort(socket);
        const auto stream = QCoro::waitFor(socket.GetOutputStreamAsync(LOOPBACK, unitPort));
        // Decides whether receiving has already ended when Close is called, and with it how soon
        // the port can be expected to be free.
        if (cancelFirst) QCoro::waitFor(socket.CancelIOAsync());
        socket.Close();

        const QByteArray data("late");
        QVERIFY(Testing::FaultOf(stream->WriteAsync(Bytes(data))));
        QVERIFY(Testing::FaultOf(socket.GetOutputStreamAsync(LOOPBACK, unitPort)));
        // The refused write must not have put a datagram on the network in spite of its fault.
        QVERIFY(!unit.hasPendingDatagrams());
        // The descriptor goes once the receive thread let go of it.
        if (cancelFirst) {
            // The cancellation was waited for, so the port has to be free as soon as Close has
            // returned.
            QVERIFY(Testing::UdpPortIsFree(port));
        } else {
            // Close was called while receiving was still active and nothing here waits for that to
            // end, so the port is polled.
            QTRY_VERIFY(Testing::UdpPortIsFree(port));
        }
    }

    void joinsGroup() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        DatagramSocket socket;
        Recorder recorder;
        recorder.Attach(socket);
        const QString port = BindToFreePort(socket);
        // The join reports failure by throwing, so returning normally is the success checked here.
        socket.JoinMulticastGroup(GROUP, LoopbackIndex());
        // Made again, as after a change of interfaces: already a member counts as joined.
        socket.JoinMulticastGroup(GROUP, LoopbackIndex());

        QUdpSocket unit;
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        const QByteArray status = Testing::UdpPattern(24);
        QCOMPARE(unit.writeDatagram(status, QHostAddress(GROUP.DisplayName()), port.toUShort()),
                 qint64(24));
        QTRY_VERIFY(recorder.Count() >= 1);
        const Testing::UdpReceived got = recorder.Snapshot().front();
        QCOMPARE(got.bytes, status);
        QCOMPARE(got.remotePort, QString::number(unit.localPort()));
        // For a group datagram the local address is that of the receiving interface, not the group
        // address the datagram was sent to.
        QCOMPARE(got.localAddress, QStringLiteral("127.0.0.1"));
        QCoro::waitFor(socket.CancelIOAsync());
    }

    // The membership is made on the interface given, not on the one the
    // routing table picks: without any route for the group it still works.
    void joinsOnInterfaceWithoutRoute() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        // An empty text means that the route was changed. From here until it is restored no check
        // may return early, or later tests would run without the route.
        QCOMPARE(Testing::SetUdpMulticastRoute(false), QString());
        DatagramSocket socket;
        Recorder recorder;
        recorder.Attach(socket);
        const QString port = BindToFreePort(socket);
        bool joined = true;
        // The exception is turned into a flag so that a failed join still gets as far as restoring
        // the route.
        try {
            socket.JoinMulticastGroup(GROUP, LoopbackIndex());
        } catch (const std::runtime_error&) {
            joined = false;
        }
        QUdpSocket unit;
        unit.bind(QHostAddress::LocalHost, 0);
        // Without a route the system cannot pick an outgoing interface for the group, so the
        // sender has to name loopback itself.
        unit.setMulticastInterface(QNetworkInterface::interfaceFromName(QStringLiteral("lo")));
        const qint64 sent = unit.writeDatagram(QByteArray("group"),
                                               QHostAddress(GROUP.DisplayName()), port.toUShort());
        // qWaitFor returns a bool, whereas the QTRY macros return from the test on failure and
        // would skip the line that restores the route.
        const bool arrived = QTest::qWaitFor([&] { return recorder.Count() == 1; }, 5000);
        QCOMPARE(Testing::SetUdpMulticastRoute(true), QString());
        QVERIFY(joined);
        QCOMPARE(sent, qint64(5));
        QVERIFY(arrived);
        QCoro::waitFor(socket.CancelIOAsync());
    }

    // After leaving, group datagrams no longer arrive; neither do those of a
    // group only another socket on the same port joined.
    void receivesOnlyGroupsItJoined() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        const QHostAddress otherGroup(QStringLiteral("239.1.2.3"));
        const QString port = Testing::FreeUdpPort();
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress::AnyIPv4, port.toUShort(), QUdpSocket::ShareAddress));
        // Linux by default also hands a wildcard-bound socket the datagrams of groups that other
        // sockets on the host joined. This membership creates that situation, so the test can tell
        // whether the socket filters them out.
        QVERIFY(other.joinMulticastGroup(otherGroup));
        DatagramSocket socket;
        Recorder recorder;
        recorder.Attach(socket);
        QVERIFY(!Testing::FaultOf(socket.BindServiceNameAsync(port)));
        socket.JoinMulticastGroup(GROUP, LoopbackIndex());

        QUdpSocket unit;
        unit.writeDatagram(QByteArray("joined"), QHostAddress(GROUP.DisplayName()),
                           port.toUShort());
        unit.writeDatagram(QByteArray("other group"), otherGroup, port.toUShort());
        QTRY_COMPARE(recorder.Count(), std::size_t(1));
        socket.LeaveMulticastGroup(GROUP, LoopbackIndex());
        // Leaving twice, or on an interface that is not there, is no failure.
        socket.LeaveMulticastGroup(GROUP, LoopbackIndex());
        socket.LeaveMulticastGroup(GROUP, 99999);
        unit.writeDatagram(QByteArray("left"), QHostAddress(GROUP.DisplayName()), port.toUShort());
        // Datagrams on one socket arrive in order: once the marker is in, the others would be.
        unit.writeDatagram(QByteArray("marker"), QHostAddress::LocalHost, port.toUShort());
        // Four datagrams were sent and two may arrive, "joined" and "marker". Had "other group" or
        // "left" come through, it would stand ahead of the marker and got[1] would differ.
        QTRY_COMPARE(recorder.Count(), std::size_t(2));
        const auto got = recorder.Snapshot();
        QCOMPARE(got[0].bytes, QByteArray("joined"));
        QCOMPARE(got[1].bytes, QByteArray("marker"));
        QCoro::waitFor(socket.CancelIOAsync());
    }

    void joinRefuses_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("interfaceIndex");
        QTest::newRow("unicast address") << QStringLiteral("10.77.0.1") << -1;
        QTest::newRow("domain name") << QStringLiteral("kelm.local") << -1;
        QTest::newRow("IPv6 group") << QStringLiteral("ff02::1") << -1;
        QTest::newRow("no interface") << QStringLiteral("239.254.50.123") << 0;
        QTest::newRow("interface that is not there") << QStringLiteral("239.254.50.123") << 99999;
    }
    void joinRefuses() {
        QFETCH(QString, group);
        QFETCH(int, interfaceIndex);
        if (interfaceIndex < 0) interfaceIndex = LoopbackIndex();
        DatagramSocket socket;
        BindToFreePort(socket);
        bool refused = false;
        try {
            socket.JoinMulticastGroup(HostName(group), interfaceIndex);
        } catch (const std::runtime_error&) {
            // Just std::runtime_error counts as a refusal; an exception of another type leaves the
            // test and fails it.
            refused = true;
        }
        QVERIFY(refused);
        QCoro::waitFor(socket.CancelIOAsync());
    }

    // Stopping while a stop is pending, and closing meanwhile, waits for the
    // receive thread: the descriptor is never closed under a running read.
    void closeDuringPendingCancelWaitsForReceiveThread_data() {
        QTest::addColumn<bool>("secondCancel");
        QTest::newRow("cancel, close") << false;
        QTest::newRow("cancel, cancel, close") << true;
    }
    void closeDuringPendingCancelWaitsForReceiveThread() {
        QFETCH(bool, secondCancel);
        DatagramSocket socket;
        QSemaphore entered;
        QSemaphore release;
        std::atomic<bool> portHeldInHandler{false};
        // Chosen before the receive thread starts: the handler reads it there,
        // and a datagram's way through the kernel orders nothing the
        // sanitizer can see.
        const QString port = Testing::FreeUdpPort();
        socket.MessageReceived().Subscribe([&](void*, const Platform::DatagramReceivedArgs&) {
            entered.release();
            release.acquire();
            portHeldInHandler = !Testing::UdpPortIsFree(port);
        });
        QCoro::waitFor(socket.BindServiceNameAsync(port));
        QUdpSocket sender;
        sender.writeDatagram(QByteArray("held"), QHostAddress::LocalHost, port.toUShort());
        entered.acquire();

        bool firstDone = false;
        bool secondDone = false;
        const auto cancelAndNote = [&](bool& done) -> QCoro::Task<> {
            co_await socket.CancelIOAsync();
            done = true;
        };
        auto first = cancelAndNote(firstDone);
        auto second = secondCancel ? cancelAndNote(secondDone) : QCoro::Task<>{};
        socket.Close();
        QCoreApplication::processEvents();
        QVERIFY(!firstDone);
        QVERIFY(!secondDone);
        QVERIFY(!Testing::UdpPortIsFree(port));
        release.release();
        QCoro::waitFor(std::move(first));
        if (secondCancel) {
            QCoro::waitFor(std::move(second));
            QVERIFY(secondDone);
        }
        QVERIFY(portHeldInHandler.load());
        QVERIFY(Testing::UdpPortIsFree(port));
    }

    // A burst larger than one read's batch arrives whole and in order.
    void burstArrivesInOrder() {
        DatagramSocket socket;
        Recorder recorder;
        recorder.Attach(socket);
        const QString port = BindToFreePort(socket);
        QUdpSocket sender;
        constexpr int COUNT = 200;
        for (int i = 0; i < COUNT; ++i) {
            // Sizes run from 1 to 40 and start over: i = 39 gives 40 bytes, i = 40 gives 1 again.
            // Neighbours differ in length, so a size mixed up within a batch is noticed, and there
            // is at least one byte for the number written next.
            QByteArray data = Testing::UdpPattern(1 + i % 40);
            data[0] = static_cast<char>(i);
            sender.writeDatagram(data, QHostAddress::LocalHost, port.toUShort());
        }
        QTRY_COMPARE(recorder.Count(), std::size_t(COUNT));
        const auto all = recorder.Snapshot();
        for (int i = 0; i < COUNT; ++i) {
            QCOMPARE(all[i].bytes.size(), qsizetype(1 + i % 40));
            // Compared as unsigned because char may be signed: 199 would otherwise read back as
            // -57. With 200 datagrams each number fits in the byte without repeating.
            QCOMPARE(static_cast<std::uint8_t>(all[i].bytes[0]), static_cast<std::uint8_t>(i));
        }
        QCoro::waitFor(socket.CancelIOAsync());
    }

    // Datagrams to different local addresses, interleaved as units on two
    // interfaces are: each reports the address it arrived on.
    void localAddressFollowsEachDatagram() {
        DatagramSocket socket;
        Recorder recorder;
        recorder.Attach(socket);
        const QString port = BindToFreePort(socket);
        QUdpSocket sender;
        const QStringList targets{"127.0.0.1", "127.0.0.2", "127.0.0.1", "127.0.0.2"};
        for (const QString& target : targets)
            sender.writeDatagram(QByteArray("x"), QHostAddress(target), port.toUShort());
        QTRY_COMPARE(recorder.Count(), std::size_t(targets.size()));
        const auto all = recorder.Snapshot();
        for (qsizetype i = 0; i < targets.size(); ++i)
            QCOMPARE(all[static_cast<std::size_t>(i)].localAddress, targets[i]);
        QCoro::waitFor(socket.CancelIOAsync());
    }
};

// Supplies a main with a QCoreApplication and no GUI; the waits and processEvents calls above need
// that application object.
QTEST_GUILESS_MAIN(tst_DatagramSocket)
#include "tst_DatagramSocket.moc"
