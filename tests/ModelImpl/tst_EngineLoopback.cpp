#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoroTask>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>
#include <QtTest>
#include <cstring>
#include <memory>
#include <optional>

#include "ModelImpl/DeviceManager.h"
#include "ModelImpl/KelmDevice.h"
#include "ModelImpl/NetworkMonitor.h"
#include "ModelImpl/UdpBridgeCommunicator.h"
#include "Platform/Clock.h"
#include "support/EngineFakes.h"
#include "support/TaskWaiting.h"
#include "support/UdpPrivateNetwork.h"
#include "support/UdpTestPorts.h"

// A connection and the manager over the real transport on loopback, with a
// test socket playing the unit.
using namespace KelmControl;
using ModelImpl::KelmDevice;

namespace {

// The fixed part is 16 bytes: eight leading bytes, two of size, two of command and four zeros. The
// size bytes are fixed at 18 00, which is 24 little-endian, so payloadHex has to be 16 hex digits:
// 16 + 8 = 24.
QByteArray FromUnit(const char* commandHex, const char* payloadHex) {
    return QByteArray::fromHex(QByteArray("514D204B656C6D00"
                                          "1800") +
                               commandHex + "00000000" + payloadHex);
}

// Both requests are the bare 16 bytes with no payload, and they differ in just the byte at offset
// 10, 05 here and 02 in KEEPALIVE.
const QByteArray GET_INFO = QByteArray::fromHex("514D204B656C6D001000050000000000");
const QByteArray KEEPALIVE = QByteArray::fromHex("514D204B656C6D001000020000000000");

// A unit's socket on loopback that notes the kernel's receive time of each
// datagram: on loopback that is taken inside the sender's sendto, so it is
// when the datagram left.
class TimestampingUnit {
public:
    // Bytes and time stay together, so a test can pick packets by content first and measure the
    // gaps between the chosen ones afterwards.
    struct Datagram {
        QByteArray bytes;
        // Time since the epoch, or -1 when the kernel attached no timestamp to the datagram.
        std::int64_t nanoseconds;
    };

    // Non-blocking, because Drain reads until a read fails: on a blocking socket it would hang
    // once the queue was empty.
    TimestampingUnit() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0)) {
        // Switched on before bind gives the socket a port, so no datagram can arrive without a
        // stamp.
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        // Zero-initialised, so sin_port is 0 and the kernel picks a free port, which getsockname
        // then reads back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            socklen_t size = sizeof address;
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
            // Converted from network order. If bind fails this is skipped and the port stays 0,
            // which the test checks for before going on.
            m_port = ntohs(address.sin_port);
        }
    }
    ~TimestampingUnit() { ::close(m_fd); }
    // The destructor closes the descriptor, so a copy would close the same number a second time.
    TimestampingUnit(const TimestampingUnit&) = delete;
    TimestampingUnit& operator=(const TimestampingUnit&) = delete;

    std::uint16_t Port() const { return m_port; }

    // Everything received so far.
    std::vector<Datagram> Drain() {
        while (const auto datagram = ReadOne()) m_received.push_back(*datagram);
        // Returns a copy of the whole history, not just what this call read, so a later call
        // repeats the earlier datagrams.
        return m_received;
    }

private:
    // A failed recvmsg, which includes the empty queue of a non-blocking socket, gives nullopt and
    // ends the loop in Drain. A zero-length datagram has size 0 and still counts as received.
    std::optional<Datagram> ReadOne() {
        char buffer[1500];
        // CMSG_SPACE includes the header and padding for one timespec. The alignment is needed
        // because the CMSG macros read this buffer as cmsghdr.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        iovec io{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(m_fd, &message, 0);
        if (size < 0) return std::nullopt;
        // Starts at -1, so a missing control message stays visible instead of passing for a time.
        Datagram datagram{QByteArray(buffer, static_cast<int>(size)), -1};
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                // Copied rather than cast, since CMSG_DATA need not be aligned for a timespec.
                std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
                // The LL constant keeps the product in 64 bits: 2 s and 5 ns become 2000000005.
                datagram.nanoseconds = stamp.tv_sec * 1000000000LL + stamp.tv_nsec;
            }
        }
        return datagram;
    }

    int m_fd;
    std::uint16_t m_port = 0;
    // Grows in arrival order and is not cleared, so neighbouring entries are neighbours on the
    // wire.
    std::vector<Datagram> m_received;
};

}  // namespace

class tst_EngineLoopback : public QObject {
    Q_OBJECT

private:
    // Everything the unit has received so far.
    QList<QByteArray> Received(QUdpSocket& unit) {
        while (unit.hasPendingDatagrams()) m_received.append(unit.receiveDatagram().data());
        // The list is cumulative, so expected sizes count from the last clear and a QTRY macro can
        // call this repeatedly without losing packets.
        return m_received;
    }

    // Shared by the cases of this object. It keeps its contents from one case to the next, so a
    // case that counts from zero has to clear it first.
    QList<QByteArray> m_received;

    // Empty when the multicast cases can run; otherwise the reason, which they pass on as their
    // skip message.
    QString m_noPrivateNetwork;

    // The conditions the manager raised, in order, as "key: text".
    static QStringList* RecordConditions(ModelImpl::DeviceManager& manager, QStringList& log) {
        // The handler keeps a reference to the caller's list, so that list must live as long as
        // conditions can be raised. A condition that ends arrives with an empty text and is logged
        // as its key and a bare colon, such as "socket: ".
        manager.OnCondition().Subscribe([&log](void*, const Model::NetworkCondition& condition) {
            log.append(condition.Key + QStringLiteral(": ") + condition.Text);
        });
        return &log;
    }

private slots:
    // A change left unconfirmed still has its watcher waiting on a timer:
    // its frame is freed once it has ended.
    void cleanup() {
        QTRY_VERIFY_WITH_TIMEOUT(KelmDevice::LoopsRunning() == 0, 10000);
    }

    // Qt Test calls this once ahead of the cases, so the network is chosen before the first socket
    // is opened.
    void initTestCase() {
        m_noPrivateNetwork = Testing::EnterUdpTestNetwork();
        // Qt sockets take the application's proxy by default; with none, the datagrams go straight
        // to loopback.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }


    void connectionOverTheRealTransport() {
        const QString appPort = Testing::FreeUdpPort();

        QUdpSocket unit;
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress::LocalHost, 0));
        const QString unitPort = QString::number(unit.localPort());

        // A group the system refuses at once: the join never leaves the host,
        // and the bound socket still receives unicast.
        ModelImpl::UdpBridgeCommunicator communicator([&] {
            return Model::MulticastSettings{
                Platform::HostName(QStringLiteral("127.0.0.1")), appPort, {}};
        });
        Testing::EngineFakeDiscovery discovery;
        ModelImpl::NetworkMonitor monitor(discovery, &KelmDevice::IsKelmDevice);
        ModelImpl::DeviceManager manager(monitor, communicator,
                                         std::make_unique<Testing::EngineFakeTimer>());
        QList<QString> errors;
        manager.OnError().Subscribe([&](void*, const QString& e) { errors.append(e); });
        QCoro::waitFor(manager.Start());
        QCOMPARE(errors, QList<QString>{ModelImpl::UdpBridgeCommunicator::SOCKET_ERROR});

        discovery.Report(Testing::EngineMakeRecord(QStringLiteral("127.0.0.1"),
                                                   QStringLiteral("5175696C6C6D6572"),
                                                   QStringLiteral("0000000000000020"), unitPort));
        const auto device = QCoro::waitFor(KelmDevice::CreateNew(
            QStringLiteral("Loopback unit"), QStringLiteral("127.0.0.1:") + unitPort, &manager));
        QVERIFY(device);
        std::atomic<int> infoEvents{0};
        device->OnStatusChanged().Subscribe([&](void*, const Model::StatusChange& parts) {
            if (parts.testFlag(Model::EStatusPart::Info)) infoEvents.fetch_add(1);
        });

        QVERIFY(QCoro::waitFor(device->Connect()));
        QTRY_COMPARE_WITH_TIMEOUT(Received(unit), (QList<QByteArray>{GET_INFO, KEEPALIVE}), 10000);

        // Only the unit's own address and port reach the connection. Both
        // datagrams queue at the one socket in this order, so by the time the
        // info has arrived the stranger's status has been dealt with.
        const QHostAddress app(QHostAddress::LocalHost);
        stranger.writeDatagram(FromUnit("0100", "02FF550100000000"), app, appPort.toUShort());
        unit.writeDatagram(FromUnit("0400", "0201181CEF010203"), app, appPort.toUShort());
        QTRY_COMPARE_WITH_TIMEOUT(infoEvents.load(), 1, 10000);
        QVERIFY(!device->Status().IsValid());

        unit.writeDatagram(FromUnit("0100", "0680211140420F80"), app, appPort.toUShort());
        QTRY_VERIFY_WITH_TIMEOUT(device->Status().IsValid(), 10000);
        QCOMPARE(device->Status().InputGain(), std::uint8_t(0x80));
        QCOMPARE(device->FirmwareVersion(), QStringLiteral("v1.2"));
        QCOMPARE(device->MulticastPort(), QStringLiteral("6172"));
        QVERIFY(QCoro::waitFor(device->CheckAlive(Platform::Clock::Ticks())));

        // A change goes out at once, carrying the unit's settings with it.
        auto change = device->SetProgramMutesTb(true);
        QTRY_COMPARE_WITH_TIMEOUT(Received(unit).size(), 3, 10000);
        QCOMPARE(m_received.last(),
                 QByteArray::fromHex("514D204B656C6D0018000300000000000680A11100000000"));
        QCoro::waitFor(change);

        device->Detach();
        QCoro::waitFor(manager.Stop());
    }

    // A drag: a setter every 2 ms for 1.2 s, with the system clock. Every two
    // control packets of the connection leave at least the pause apart.
    void controlPacketsLeaveAtLeastThePauseApart() {
        const QString appPort = Testing::FreeUdpPort();
        // A raw socket, since a time taken when Qt reads a datagram would include the delay of
        // this thread's own event loop.
        TimestampingUnit unit;
        QVERIFY(unit.Port() != 0);
        const QString unitPort = QString::number(unit.Port());

        ModelImpl::UdpBridgeCommunicator communicator([&] {
            return Model::MulticastSettings{Platform::HostName(QStringLiteral("127.0.0.1")), appPort,
                                            {}};
        });
        Testing::EngineFakeDiscovery discovery;
        ModelImpl::NetworkMonitor monitor(discovery, &KelmDevice::IsKelmDevice);
        ModelImpl::DeviceManager manager(monitor, communicator,
                                         std::make_unique<Testing::EngineFakeTimer>());
        QCoro::waitFor(manager.Start());
        discovery.Report(Testing::EngineMakeRecord(QStringLiteral("127.0.0.1"),
                                                   QStringLiteral("5175696C6C6D6572"),
                                                   QStringLiteral("0000000000000020"), unitPort));
        const auto device = QCoro::waitFor(KelmDevice::CreateNew(
            QStringLiteral("Loopback unit"), QStringLiteral("127.0.0.1:") + unitPort, &manager));
        QVERIFY(device);

        QTimer drag;
        drag.setTimerType(Qt::PreciseTimer);
        // Counts setters as an int and is cut to a byte for the gain: setter 600 sends 600 - 512 =
        // 88. Neighbouring values differ even at the wrap from 255 to 0.
        int step = 0;
        QObject::connect(&drag, &QTimer::timeout, [&] {
            // The task object is dropped at once. A QCoro task starts when called and carries on
            // after its object is gone, so setters overlap as in a real drag.
            auto task = device->SetInputGain(static_cast<std::uint8_t>(++step));
        });
        // A real event loop: QTest::qWait sleeps 10 ms between its rounds.
        const auto run = [](int milliseconds) {
            QEventLoop loop;
            QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
        };
        drag.start(2);
        run(1200);
        drag.stop();
        run(100);  // the last loop sends the last value and ends
        // Read after the timer has stopped, so it is the number of the final setter.
        const int last = step;

        std::vector<std::int64_t> leftAt;
        std::uint8_t lastGain = 0;
        for (const auto& datagram : unit.Drain()) {
            // Control packets are 24 bytes with 3 at offset 10. The size is tested first, so
            // at(10) stays in range for shorter packets.
            if (datagram.bytes.size() != 24 || datagram.bytes.at(10) != 3) continue;
            // A missing stamp would be -1 and would spoil the gaps on both sides of it.
            QVERIFY(datagram.nanoseconds > 0);
            leftAt.push_back(datagram.nanoseconds);
            // Overwritten per packet, so after the loop it holds the gain of the last one sent.
            lastGain = static_cast<std::uint8_t>(datagram.bytes.at(17));
        }
        // Keeps the gap check from passing on too few packets. At 25 ms apart, 1.2 s has room for
        // about 48.
        QVERIFY2(leftAt.size() >= 10, qPrintable(QString::number(leftAt.size())));
        // Setters may be merged, but the final value must still reach the unit.
        QCOMPARE(lastGain, static_cast<std::uint8_t>(last));
        std::int64_t shortest = std::numeric_limits<std::int64_t>::max();
        for (std::size_t i = 1; i < leftAt.size(); ++i) {
            shortest = std::min(shortest, leftAt[i] - leftAt[i - 1]);
        }
        qInfo("%zu control packets for %d setters, shortest gap %.3f ms", leftAt.size(), last,
              static_cast<double>(shortest) / 1e6);
        // 25'000'000 ns is 25 ms. The smallest gap is tested, so one early packet is enough to
        // fail.
        QVERIFY2(shortest >= 25'000'000, qPrintable(QString::number(shortest)));

        device->Detach();
        QCoro::waitFor(manager.Stop());
    }
    // A port taken when the settings change, freed later: the manager's timer
    // starts the transport again by itself, the condition goes, and the
    // connection opened before sends from the new port again.
    void takenPortIsRetriedUntilFree() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        // The first case leaves its packets here, which would upset the count of two expected
        // after Connect.
        m_received.clear();
        // Not const: the settings callback captures it by reference, so assigning a new port later
        // changes what the communicator is told on its next call.
        QString appPort = Testing::FreeUdpPort();
        QUdpSocket unit;
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        const QString unitPort = QString::number(unit.localPort());
        ModelImpl::UdpBridgeCommunicator communicator([&] {
            return Model::MulticastSettings{
                Platform::HostName(QStringLiteral("239.254.50.123")), appPort, {}};
        });
        Testing::EngineFakeDiscovery discovery;
        ModelImpl::NetworkMonitor monitor(discovery, &KelmDevice::IsKelmDevice);
        auto timer = std::make_unique<Testing::EngineFakeTimer>();
        // Taken before the move. The manager owns the timer from then on, so this reference is
        // good while the manager lives.
        Testing::EngineFakeTimer& ticks = *timer;
        ModelImpl::DeviceManager manager(monitor, communicator, std::move(timer));
        QStringList errors;
        manager.OnError().Subscribe([&](void*, const QString& e) { errors.append(e); });
        QStringList conditions;
        RecordConditions(manager, conditions);
        QCoro::waitFor(manager.Start());
        QCOMPARE(conditions, QStringList());

        discovery.Report(Testing::EngineMakeRecord(QStringLiteral("127.0.0.1"),
                                                   QStringLiteral("5175696C6C6D6572"),
                                                   QStringLiteral("0000000000000020"), unitPort));
        const auto device = QCoro::waitFor(KelmDevice::CreateNew(
            QStringLiteral("Loopback unit"), QStringLiteral("127.0.0.1:") + unitPort, &manager));
        QVERIFY(device);
        QVERIFY(QCoro::waitFor(device->Connect()));
        QTRY_COMPARE_WITH_TIMEOUT(Received(unit).size(), 2, 10000);

        // Another program holds the new port.
        const QString takenPort = Testing::FreeUdpPort();
        // Held by pointer so the port can be released in the middle of the case.
        auto owner = std::make_unique<QUdpSocket>();
        QVERIFY(
            owner->bind(QHostAddress::AnyIPv4, takenPort.toUShort(), QUdpSocket::DontShareAddress));
        appPort = takenPort;
        // The change itself must end in a fault, and the transport must be down afterwards, not
        // still running on the old port.
        QVERIFY(Testing::FaultOf(manager.OnMulticastSettingsChanged()));
        QVERIFY(!communicator.IsRunning());
        QCOMPARE(errors, QStringList{ModelImpl::UdpBridgeCommunicator::SOCKET_ERROR});
        QCOMPARE(conditions.size(), 1);
        QVERIFY2(conditions.front().startsWith(QStringLiteral("socket: ")) &&
                     conditions.front().contains(takenPort),
                 qPrintable(conditions.front()));

        // Attempts go on while it is held, without repeating the message.
        for (int i = 0; i < 7; ++i) ticks.Fire();
        // Seven ticks without a successful start, and neither list has grown.
        QVERIFY(!communicator.IsRunning());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(conditions.size(), 1);

        owner.reset();
        // A retry need not fall on the first tick, so up to three are fired, stopping as soon as
        // the transport runs.
        for (int i = 0; i < 3 && !communicator.IsRunning(); ++i) ticks.Fire();
        QVERIFY(communicator.IsRunning());
        // The second entry has an empty text, which is how the end of the condition shows. The
        // error list stays at one because recovery is no error.
        QCOMPARE(conditions, (QStringList{conditions.front(), QStringLiteral("socket: ")}));
        QCOMPARE(errors.size(), 1);

        m_received.clear();
        auto change = device->SetProgramMutesTb(true);
        QVERIFY(unit.waitForReadyRead(10000));
        const QNetworkDatagram control = unit.receiveDatagram();
        // The device was opened while the old port was in use, so this sender port shows that it
        // sends through the restarted transport.
        QCOMPARE(control.senderPort(), takenPort.toInt());
        QCoro::waitFor(change);
        device->Detach();
        QCoro::waitFor(manager.Stop());
    }

    // Deactivate followed at once by Activate, on the real transport: the
    // manager ends bound and joined, and the group's datagrams arrive.
    void stopThenStartAtOnceEndsBound() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        const QString appPort = Testing::FreeUdpPort();
        ModelImpl::UdpBridgeCommunicator communicator([&] {
            return Model::MulticastSettings{
                Platform::HostName(QStringLiteral("239.254.50.123")), appPort, {}};
        });
        // Counted at the communicator, ahead of the manager's routing, so a plain text datagram
        // from an unknown sender is enough.
        std::atomic<int> delivered{0};
        communicator.OnDatagramReceived().Subscribe(
            [&](void*, const Model::MessageReceivedArgs&) { delivered.fetch_add(1); });
        Testing::EngineFakeDiscovery discovery;
        ModelImpl::NetworkMonitor monitor(discovery, &KelmDevice::IsKelmDevice);
        ModelImpl::DeviceManager manager(monitor, communicator,
                                         std::make_unique<Testing::EngineFakeTimer>());
        QStringList errors;
        manager.OnError().Subscribe([&](void*, const QString& e) { errors.append(e); });
        QStringList conditions;
        RecordConditions(manager, conditions);
        QCoro::waitFor(manager.Start());

        // Neither task is awaited before the other is created, so Start is called while Stop may
        // still be under way.
        auto stop = manager.Stop();
        auto start = manager.Start();
        QVERIFY(!Testing::FaultOf(std::move(stop)));
        QVERIFY(!Testing::FaultOf(std::move(start)));
        QVERIFY(communicator.IsRunning());
        QCOMPARE(errors, QStringList());
        // The bar between entries keeps an ended condition, "socket: |", from matching, while an
        // entry such as "socket: T..." fails the case.
        QVERIFY(!conditions.join(u'|').contains(QStringLiteral("socket: T")));
        QUdpSocket sender;
        // The sender needs no membership: the kernel loops multicast back to local members by
        // default.
        sender.writeDatagram(QByteArray("status"), QHostAddress(QStringLiteral("239.254.50.123")),
                             appPort.toUShort());
        QTRY_COMPARE(delivered.load(), 1);
        QCoro::waitFor(manager.Stop());
    }
};

QTEST_GUILESS_MAIN(tst_EngineLoopback)
#include "tst_EngineLoopback.moc"
