#include <QCoroTask>
#include <QNetworkDatagram>
#include <QTest>
#include <QThread>
#include <QUdpSocket>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "Common/Settings.h"
#include "ModelImpl/UdpBridgeCommunicator.h"
#include "Platform/DataWriter.h"
#include "support/MemorySettingsStore.h"
#include "support/TaskWaiting.h"
#include "support/UdpPrivateNetwork.h"
#include "support/UdpReceived.h"
#include "support/UdpTestPorts.h"

using namespace KelmControl;
using Common::Settings;
using ModelImpl::UdpBridgeCommunicator;
using Platform::HostName;

namespace {

// Records every datagram and error the communicator raises; optionally fails
// in the handler, after recording, for the first datagrams.
class Listener {
public:
    explicit Listener(UdpBridgeCommunicator& communicator) {
        communicator.OnDatagramReceived().Subscribe(
            [this](void* sender, const Model::MessageReceivedArgs& args) {
                auto entry = Testing::CopyUdpReceived(sender, args, true);
                std::function<void()> fail;
                {
                    std::lock_guard lock(m_mutex);
                    m_deliveries.push_back(std::move(entry));
                    if (m_failuresLeft > 0) {
                        --m_failuresLeft;
                        fail = m_fail;
                    }
                }
                if (fail) fail();
            });
        communicator.OnError().Subscribe([this](void*, const QString& message) {
            std::lock_guard lock(m_mutex);
            m_errors.push_back(message);
        });
    }

    void FailFirst(int count, std::function<void()> fail) {
        std::lock_guard lock(m_mutex);
        m_failuresLeft = count;
        m_fail = std::move(fail);
    }
    std::vector<Testing::UdpReceived> Deliveries() const {
        std::lock_guard lock(m_mutex);
        return m_deliveries;
    }
    std::size_t Count() const { return Deliveries().size(); }
    QStringList Errors() const {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Testing::UdpReceived> m_deliveries;
    QStringList m_errors;
    int m_failuresLeft = 0;
    std::function<void()> m_fail;
};

const HostName LOOPBACK(QStringLiteral("127.0.0.1"));

}  // namespace

class tst_UdpBridgeCommunicator : public QObject {
    Q_OBJECT

private:
    QString m_noPrivateNetwork;
    QString m_port;
    // What Start reports with the fixture's settings.
    QStringList m_startErrors;

private slots:
    void initTestCase() {
        m_noPrivateNetwork = Testing::EnterUdpTestNetwork();
        if (!m_noPrivateNetwork.isEmpty()) {
            m_noPrivateNetwork += QStringLiteral(
                "; joining a group on the host would send membership reports beyond loopback");
        }
    }

    void init() {
        Settings::UseStore(std::make_shared<Testing::MemorySettingsStore>());
        m_port = Testing::FreeUdpPort();
        Settings::SetMulticastPort(m_port);
        if (!m_noPrivateNetwork.isEmpty()) {
            // On the host, a group address the system refuses at once keeps the join from
            // reaching the network; the bound socket still receives unicast.
            Settings::SetMulticastIp(LOOPBACK);
            m_startErrors = QStringList{UdpBridgeCommunicator::SOCKET_ERROR};
        }
    }

    void deliversDatagramsOfAnySize_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("status packet") << 24;
        QTest::newRow("largest IPv4 datagram") << 65507;
    }
    void deliversDatagramsOfAnySize() {
        QFETCH(int, size);
        UdpBridgeCommunicator communicator;
        Listener listener(communicator);
        QCoro::waitFor(communicator.Start());
        QCOMPARE(listener.Errors(), m_startErrors);

        QUdpSocket unit;
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        const QByteArray data = Testing::UdpPattern(size);
        QCOMPARE(unit.writeDatagram(data, QHostAddress::LocalHost, m_port.toUShort()),
                 qint64(size));

        QTRY_COMPARE(listener.Count(), std::size_t(1));
        const Testing::UdpReceived got = listener.Deliveries().front();
        QCOMPARE(got.unconsumed, std::size_t(size));
        QCOMPARE(got.bytes, data);
        if (size >= 2) {
            QCOMPARE(*got.firstWord, std::uint16_t(static_cast<std::uint8_t>(data[0]) |
                                                   static_cast<std::uint8_t>(data[1]) << 8));
        }
        QCOMPARE(got.remoteAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(got.remotePort, QString::number(unit.localPort()));
        QCOMPARE(got.localAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(got.sender, static_cast<void*>(&communicator));
        QVERIFY(got.thread != QThread::currentThread());
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
    }

    void deliversGroupDatagrams() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        UdpBridgeCommunicator communicator;
        Listener listener(communicator);
        QCoro::waitFor(communicator.Start());
        QUdpSocket unit;
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        const QByteArray status = Testing::UdpPattern(24);
        unit.writeDatagram(status, QHostAddress(Settings::MulticastIp().DisplayName()),
                           m_port.toUShort());
        QTRY_VERIFY(listener.Count() >= 1);
        QCOMPARE(listener.Deliveries().front().bytes, status);
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
    }

    void sendsFromMulticastPort_data() {
        QTest::addColumn<bool>("throughWriter");
        QTest::newRow("SendDatagram") << false;
        QTest::newRow("data writer on the stream") << true;
    }
    void sendsFromMulticastPort() {
        QFETCH(bool, throughWriter);
        QUdpSocket unit;
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        UdpBridgeCommunicator communicator;
        QCoro::waitFor(communicator.Start());
        const auto stream = QCoro::waitFor(
            communicator.GetOutputStreamFor(LOOPBACK, QString::number(unit.localPort())));
        QVERIFY(stream);

        const QByteArray request = Testing::UdpPattern(24);
        if (throughWriter) {
            Platform::DataWriter writer(stream);
            writer.SetByteOrder(Platform::ByteOrder::LittleEndian);
            for (const char byte : request) writer.WriteByte(static_cast<std::uint8_t>(byte));
            QCOMPARE(QCoro::waitFor(writer.StoreAsync()), std::size_t(request.size()));
        } else {
            QVERIFY(!Testing::FaultOf(communicator.SendDatagram(request, stream)));
        }
        const QNetworkDatagram datagram = Testing::ReceiveUdpDatagram(unit);
        QVERIFY(datagram.isValid());
        QCOMPARE(datagram.data(), request);
        QCOMPARE(datagram.senderPort(), m_port.toInt());
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
    }

    void takenPortRaisesError_data() {
        QTest::addColumn<bool>("sharing");
        QTest::newRow("taken exclusively") << false;
        QTest::newRow("taken by a sharing socket") << true;
    }
    void takenPortRaisesError() {
        QFETCH(bool, sharing);
        QUdpSocket owner;
        QVERIFY(owner.bind(QHostAddress::AnyIPv4, m_port.toUShort(),
                           sharing ? QUdpSocket::ShareAddress : QUdpSocket::DontShareAddress));
        UdpBridgeCommunicator communicator;
        Listener listener(communicator);
        QVERIFY(!Testing::FaultOf(communicator.Start()));
        QCOMPARE(listener.Errors(), QStringList{QStringLiteral("Can't create a network socket")});

        // The datagram reaches the owner, not the communicator.
        QUdpSocket unit;
        unit.writeDatagram(QByteArray("status"), QHostAddress::LocalHost, m_port.toUShort());
        QVERIFY(owner.waitForReadyRead(5000));
        QCOMPARE(owner.receiveDatagram().data(), QByteArray("status"));
        QCOMPARE(listener.Count(), std::size_t(0));
        // The unbound socket is kept, so stopping still succeeds.
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
    }

    void failedJoinRaisesError_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("withoutRoute");
        QTest::newRow("unicast address as group") << QStringLiteral("127.0.0.1") << false;
        QTest::newRow("no route for the group") << QStringLiteral("239.254.50.123") << true;
    }
    void failedJoinRaisesError() {
        QFETCH(QString, group);
        QFETCH(bool, withoutRoute);
        if (withoutRoute) {
            if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
            QCOMPARE(Testing::SetUdpMulticastRoute(false), QString());
        }
        Settings::SetMulticastIp(HostName(group));
        UdpBridgeCommunicator communicator;
        Listener listener(communicator);
        const auto fault = Testing::FaultOf(communicator.Start());
        if (withoutRoute) QCOMPARE(Testing::SetUdpMulticastRoute(true), QString());
        QVERIFY(!fault);
        QCOMPARE(listener.Errors(), QStringList{QStringLiteral("Can't create a network socket")});
        QVERIFY(!Testing::FaultOf(communicator.Stop()));
        QVERIFY(Testing::UdpPortIsFree(m_port));
    }

    void settingsChangeMovesToNewGroupAndPort() {
        if (!m_noPrivateNetwork.isEmpty()) QSKIP(qPrintable(m_noPrivateNetwork));
        UdpBridgeCommunicator communicator;
        Listener listener(communicator);
        QCoro::waitFor(communicator.Start());
        QUdpSocket unit;
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        const auto stream = QCoro::waitFor(
            communicator.GetOutputStreamFor(LOOPBACK, QString::number(unit.localPort())));
        const QString oldPort = m_port;
        const QHostAddress oldGroup(Settings::MulticastIp().DisplayName());

        const QString newPort = Testing::FreeUdpPort();
        const QHostAddress newGroup(QStringLiteral("239.1.2.3"));
        Settings::SetMulticastPort(newPort);
        Settings::SetMulticastIp(HostName(newGroup.toString()));
        QVERIFY(!Testing::FaultOf(communicator.OnMulticastSettingsChanged()));
        QCOMPARE(listener.Errors(), QStringList());

        // The old port is let go entirely.
        QVERIFY(Testing::UdpPortIsFree(oldPort));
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
    void failingSubscriberDoesNotStopDeliveries() {
        QFETCH(bool, standardException);
        UdpBridgeCommunicator communicator;
        Listener listener(communicator);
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
    void faultsWithoutSocket() {
        QFETCH(bool, startedAndStopped);
        UdpBridgeCommunicator communicator;
        Listener listener(communicator);
        if (startedAndStopped) {
            QCoro::waitFor(communicator.Start());
            QVERIFY(!Testing::FaultOf(communicator.Stop()));
        }
        QVERIFY(Testing::FaultOf(communicator.Stop()));
        QVERIFY(
            Testing::FaultOf(communicator.GetOutputStreamFor(LOOPBACK, QStringLiteral("41161"))));
        QVERIFY(Testing::FaultOf(communicator.SendDatagram(QByteArray("x"), nullptr)));
        QVERIFY(Testing::FaultOf(communicator.OnMulticastSettingsChanged()));
        QCOMPARE(listener.Errors(), startedAndStopped ? m_startErrors : QStringList());
    }

    void streamAfterStopFaults() {
        QUdpSocket unit;
        QVERIFY(unit.bind(QHostAddress::LocalHost, 0));
        UdpBridgeCommunicator communicator;
        QCoro::waitFor(communicator.Start());
        const auto stream = QCoro::waitFor(
            communicator.GetOutputStreamFor(LOOPBACK, QString::number(unit.localPort())));
        QVERIFY(!Testing::FaultOf(communicator.Stop()));

        QVERIFY(Testing::FaultOf(communicator.SendDatagram(QByteArray("late"), stream)));
        Platform::DataWriter writer(stream);
        writer.WriteUInt32(1);
        QVERIFY(Testing::FaultOf(writer.StoreAsync()));
        QVERIFY(!unit.hasPendingDatagrams());
    }
};

QTEST_GUILESS_MAIN(tst_UdpBridgeCommunicator)
#include "tst_UdpBridgeCommunicator.moc"
