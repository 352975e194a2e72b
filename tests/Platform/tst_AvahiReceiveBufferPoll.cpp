/*
 * Checks a wrapper around an Avahi poll API that enlarges the receive buffer of UDP sockets as
 * they are put under watch. The first test opens descriptors of several kinds, creates a watch on
 * each through the wrapper and compares the buffer size before and after. The second runs the real
 * event loop with a loopback datagram and a short timer to show that both callbacks still arrive.
 * The simple poll made in init sits below the wrapper, so watches and timeouts are freed before
 * cleanup frees it.
 */
#include <avahi-common/simple-watch.h>
#include <avahi-common/timeval.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QTest>
#include <algorithm>

#include "Platform/AvahiReceiveBufferPoll.h"

using namespace KelmControl::Platform;

namespace {

// One MiB, 1048576 bytes. The kernel may grant less, so the test works out its expectation from
// rmem_max as well.
constexpr int REQUESTED = 1024 * 1024;

// Gives the size as the kernel reports it, or -1 when the option can't be read.
int ReceiveBuffer(int fd) {
    int size = 0;
    socklen_t length = sizeof size;
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0) return -1;
    return size;
}

int OpenDescriptor(const QString& kind) {
    if (kind == QLatin1String("udp4")) return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (kind == QLatin1String("udp6")) return socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (kind == QLatin1String("tcp")) return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (kind == QLatin1String("unix")) return socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Any kind not matched above ends here, so a misspelt kind in the data table would silently
    // test an eventfd.
    return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

}  // namespace

class tst_AvahiReceiveBufferPoll : public QObject {
    Q_OBJECT

private slots:
    // Runs before every data row too, so no watch or event carries over from one row to the next.
    void init() {
        m_poll = avahi_simple_poll_new();
        QVERIFY(m_poll);
    }
    void cleanup() {
        avahi_simple_poll_free(m_poll);
        m_poll = nullptr;
    }

    // Only UDP sockets get the larger buffer; every descriptor is still
    // watched by the poll underneath.
    void watchedDescriptorsAreTuned_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("tuned");
        QTest::newRow("IPv4 UDP") << QStringLiteral("udp4") << true;
        QTest::newRow("IPv6 UDP") << QStringLiteral("udp6") << true;
        QTest::newRow("TCP") << QStringLiteral("tcp") << false;
        QTest::newRow("local datagram socket") << QStringLiteral("unix") << false;
        QTest::newRow("eventfd") << QStringLiteral("eventfd") << false;
    }
    void watchedDescriptorsAreTuned() {
        QFETCH(QString, kind);
        QFETCH(bool, tuned);
        const int fd = OpenDescriptor(kind);
        // A host without IPv6 can't create this socket, which says nothing about the wrapper, so
        // the row is skipped. For the other kinds a failed open is a test failure.
        if (fd < 0 && kind == QLatin1String("udp6")) QSKIP("no IPv6 here");
        QVERIFY(fd >= 0);
        const int before = ReceiveBuffer(fd);

        AvahiReceiveBufferPoll poll(avahi_simple_poll_get(m_poll), REQUESTED);
        const AvahiPoll* api = poll.Api();
        AvahiWatch* watch = api->watch_new(api, fd, AVAHI_WATCH_IN, &OnReadable, this);
        QVERIFY(watch);
        // The loop has not run since the watch was made, so there is no event to report yet. The
        // call also shows that the returned watch works with the wrapper's other functions.
        QCOMPARE(api->watch_get_events(watch), AvahiWatchEvent(0));

        const int after = ReceiveBuffer(fd);
        if (tuned) {
            // Linux reports twice the size granted, which is at most rmem_max.
            QVERIFY2(after > before, qPrintable(QString::number(after)));
            // With an rmem_max of 212992 the lower bound is min(2097152, 425984) = 425984; with 4
            // MiB it is 2097152. If rmem_max can't be read the bound becomes 0, and the growth
            // check above is the one that counts.
            QVERIFY(after >= std::min(2 * REQUESTED, 2 * KernelMax()));
        } else {
            QCOMPARE(after, before);
        }
        // The watch goes before its descriptor is closed, so the poll is not left watching a dead
        // number.
        api->watch_free(watch);
        close(fd);
    }

    // A watch made through the wrapper is the underlying poll's: it fires,
    // and timeouts go through unchanged.
    void watchesAndTimeoutsStillWork() {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        QVERIFY(fd >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        // The bind asked for port 0, so the kernel picked one. Reading the address back lets the
        // socket send a datagram to itself below.
        QCOMPARE(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);

        AvahiReceiveBufferPoll poll(avahi_simple_poll_get(m_poll), REQUESTED);
        const AvahiPoll* api = poll.Api();
        m_readable = 0;
        AvahiWatch* watch = api->watch_new(api, fd, AVAHI_WATCH_IN, &OnReadable, this);
        QVERIFY(watch);
        const char byte = 'x';
        QCOMPARE(sendto(fd, &byte, 1, 0, reinterpret_cast<sockaddr*>(&address), sizeof address),
                 ssize_t(1));
        m_timedOut = false;
        timeval now{};
        AvahiTimeout* timeout =
            api->timeout_new(api, avahi_elapse_time(&now, 10, 0), &OnTimeout, this);
        QVERIFY(timeout);
        // Stops as soon as both callbacks have been seen. The limit of 100 rounds, each sleeping
        // at most a second, keeps a lost event from looping forever. Iterate returns 0 while the
        // loop is healthy.
        for (int i = 0; i < 100 && (m_readable == 0 || !m_timedOut); ++i) {
            QCOMPARE(avahi_simple_poll_iterate(m_poll, 1000), 0);
        }
        QVERIFY(m_readable > 0);
        QVERIFY(m_timedOut);
        api->timeout_free(timeout);
        api->watch_free(watch);
        close(fd);
    }

private:
    // Returns 0 when the file can't be opened or does not hold a number, which weakens the check
    // that uses it instead of failing it.
    static int KernelMax() {
        QFile file(QStringLiteral("/proc/sys/net/core/rmem_max"));
        if (!file.open(QIODevice::ReadOnly)) return 0;
        return file.readAll().trimmed().toInt();
    }
    // Static to fit Avahi's C callback type; the test object comes back through the user data
    // pointer. It drains the socket, since unread data would wake the loop again, and MSG_DONTWAIT
    // ends the loop once nothing is left.
    static void OnReadable(AvahiWatch*, int fd, AvahiWatchEvent, void* self) {
        char byte = 0;
        while (recv(fd, &byte, 1, MSG_DONTWAIT) > 0)
            ++static_cast<tst_AvahiReceiveBufferPoll*>(self)->m_readable;
    }
    static void OnTimeout(AvahiTimeout*, void* self) {
        static_cast<tst_AvahiReceiveBufferPoll*>(self)->m_timedOut = true;
    }

    AvahiSimplePoll* m_poll = nullptr;
    int m_readable = 0;
    bool m_timedOut = false;
};

QTEST_GUILESS_MAIN(tst_AvahiReceiveBufferPoll)
#include "tst_AvahiReceiveBufferPoll.moc"
