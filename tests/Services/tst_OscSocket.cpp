#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include "Services/OscSocket.h"

using namespace KelmControl::Services;

namespace {

constexpr int WAIT_MS = 10000;

}  // namespace

class tst_OscSocket : public QObject {
    Q_OBJECT

private slots:
    // A flood while the UI thread is busy: the receive thread keeps draining
    // the system's buffer, so every datagram is there, in order, and the
    // reader gets them in batches it chose.
    void floodWaitsWholeInTheQueue() {
        OscSocket socket;
        QCOMPARE(socket.Bind(QHostAddress(QHostAddress::LocalHost), 0), std::nullopt);
        QUdpSocket sender;
        sender.setProxy(QNetworkProxy::NoProxy);
        // Far more than the system buffers for a socket, sent without
        // returning to the loop, so nothing is read here meanwhile; each
        // chunk fits the system's buffer and is waited for in the queue.
        constexpr int COUNT = 20000;
        constexpr int CHUNK = 200;
        for (int i = 0; i < COUNT; ++i) {
            sender.writeDatagram(QByteArray::number(i), QHostAddress::LocalHost, socket.Port());
            if ((i + 1) % CHUNK != 0) continue;
            QElapsedTimer waited;
            waited.start();
            while (socket.Queued() < i + 1 && waited.elapsed() < WAIT_MS) QThread::usleep(100);
        }
        QCOMPARE(socket.Queued(), COUNT);
        QList<int> received;
        int batches = 0;
        QObject::connect(&socket, &OscSocket::ReadyRead, [&] {
            ++batches;
            QVERIFY(socket.Read(100, [&](const OscSocket::Datagram& d) {
                received << d.Bytes.toInt();
                QVERIFY(d.From.isLoopback());
                QCOMPARE(d.Port, sender.localPort());
            }) <= 100);
        });
        QVERIFY(QTest::qWaitFor([&] { return received.size() == COUNT; }, WAIT_MS));
        for (int i = 0; i < COUNT; ++i) QCOMPARE(received[i], i);
        QVERIFY(batches >= COUNT / 100);
        QCOMPARE(socket.Dropped(), 0u);
    }

    // A queue that is full drops its oldest: what was sent last is kept.
    void fullQueueKeepsTheNewest() {
        constexpr int KEPT = 10;
        constexpr int SENT = 50;
        // Every datagram below is two bytes.
        OscSocket socket(KEPT * (2 + OscSocket::ENTRY_COST));
        QCOMPARE(socket.Bind(QHostAddress(QHostAddress::LocalHost), 0), std::nullopt);
        QUdpSocket sender;
        sender.setProxy(QNetworkProxy::NoProxy);
        for (int i = 10; i < 10 + SENT; ++i) {
            sender.writeDatagram(QByteArray::number(i), QHostAddress::LocalHost, socket.Port());
            // One at a time, so that the system never drops one itself.
            QElapsedTimer waited;
            waited.start();
            while (socket.Dropped() + quint64(socket.Queued()) < quint64(i - 9) &&
                   waited.elapsed() < WAIT_MS) {
                QThread::usleep(100);
            }
        }
        QCOMPARE(socket.Queued(), KEPT);
        QCOMPARE(socket.Dropped(), quint64(SENT - KEPT));
        QList<int> received;
        socket.Read(SENT, [&](const OscSocket::Datagram& d) { received << d.Bytes.toInt(); });
        QList<int> newest;
        for (int i = 10 + SENT - KEPT; i < 10 + SENT; ++i) newest << i;
        QCOMPARE(received, newest);
    }

    // The filter runs before the queue: what it refuses is never seen.
    void refusedSendersAreNotQueued() {
        OscSocket socket;
        QCOMPARE(socket.Bind(QHostAddress(QHostAddress::LocalHost), 0,
                             [](const QHostAddress&) { return false; }),
                 std::nullopt);
        OscSocket open;
        QCOMPARE(open.Bind(QHostAddress(QHostAddress::LocalHost), 0), std::nullopt);
        int seen = 0;
        QObject::connect(&socket, &OscSocket::ReadyRead,
                         [&] { seen += socket.Read(100, [](const OscSocket::Datagram&) {}); });
        int heard = 0;
        QObject::connect(&open, &OscSocket::ReadyRead,
                         [&] { heard += open.Read(100, [](const OscSocket::Datagram&) {}); });
        QUdpSocket sender;
        sender.setProxy(QNetworkProxy::NoProxy);
        sender.writeDatagram("x", QHostAddress::LocalHost, socket.Port());
        sender.writeDatagram("x", QHostAddress::LocalHost, open.Port());
        QVERIFY(QTest::qWaitFor([&] { return heard == 1; }, WAIT_MS));
        QCOMPARE(seen, 0);
    }

    void sendsAndReportsATakenPort() {
        OscSocket socket;
        QCOMPARE(socket.Bind(QHostAddress(QHostAddress::LocalHost), 0), std::nullopt);
        OscSocket second;
        const auto taken = second.Bind(QHostAddress(QHostAddress::LocalHost), socket.Port());
        QVERIFY(taken);
        QVERIFY(!taken->isEmpty());
        QUdpSocket receiver;
        receiver.setProxy(QNetworkProxy::NoProxy);
        QVERIFY(receiver.bind(QHostAddress::LocalHost, 0));
        QVERIFY(socket.Send("hello", QHostAddress(QHostAddress::LocalHost), receiver.localPort()));
        QVERIFY(QTest::qWaitFor([&] { return receiver.hasPendingDatagrams(); }, WAIT_MS));
        QCOMPARE(receiver.receiveDatagram().data(), QByteArray("hello"));
        QVERIFY(!socket.Send("v6", QHostAddress(QStringLiteral("::1")), receiver.localPort()));
    }
};

QTEST_GUILESS_MAIN(tst_OscSocket)
#include "tst_OscSocket.moc"
