// What discovery among hundreds of units relies on: the embedded DNS-SD
// stack's mDNS sockets hold a burst of answers, and a simulator publishes
// many units through one DNS-SD stack.

#include <netinet/in.h>
#include <sys/socket.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <algorithm>

#include "E2eModelGraph.h"
#include "Platform/AvahiReceiveBufferPoll.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"

using namespace KelmControl;
using namespace KelmControl::Tests;

namespace {

constexpr int SIM_HOST = 2;
constexpr int DISCOVERY_TIMEOUT_MS = 15000;
// Four refresh cycles of five seconds, and a generous margin.
constexpr int AGING_TIMEOUT_MS = 60000;
constexpr int UNITS = 12;
constexpr quint16 MDNS_PORT = 5353;

QString UnitAddress(int n) { return E2eLab::ExtraAddress(10 + n); }

// The receive buffers (as the kernel reports them) of this process's UDP
// sockets bound to the mDNS port.
QList<int> MdnsReceiveBuffers() {
    QList<int> sizes;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files);
    for (const QString& name : fds) {
        const int fd = name.toInt();
        int type = 0;
        socklen_t length = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM) {
            continue;
        }
        sockaddr_in address{};
        socklen_t addressLength = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressLength) != 0 ||
            address.sin_family != AF_INET || ntohs(address.sin_port) != MDNS_PORT) {
            continue;
        }
        int size = 0;
        length = sizeof size;
        if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) == 0) sizes << size;
    }
    return sizes;
}

QStringList OneResponderArguments(int units) {
    QStringList arguments{QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                          QStringLiteral("--one-responder"), QStringLiteral("--interval"),
                          QStringLiteral("0")};
    for (int n = 0; n < units; ++n) {
        arguments << QStringLiteral("--unit")
                  << QStringLiteral("U%1@%2").arg(n).arg(UnitAddress(n));
    }
    return arguments;
}

int KernelReceiveBufferMax() {
    QFile file(QStringLiteral("/proc/sys/net/core/rmem_max"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.readAll().trimmed().toInt();
}

}  // namespace

class tst_DiscoveryAtScale : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        for (int n = 0; n < UNITS; ++n) QVERIFY(E2eLab::AddAddress(SIM_HOST, UnitAddress(n)));
    }

    // Every unit of a simulator with one responder is listed, and the
    // embedded stack's mDNS socket got the large receive buffer (up to what
    // the kernel allows; Linux reports twice the size asked for).
    void unitsOfOneResponderAreListed() {
        E2eSimProcess sim;
        QVERIFY2(sim.Start(SIM_HOST, OneResponderArguments(UNITS)), qPrintable(sim.Errors()));
        E2eModelGraph graph;
        graph.Start();
        for (int n = 0; n < UNITS; ++n) {
            QVERIFY2(graph.WaitForUnit(UnitId(UnitAddress(n)), DISCOVERY_TIMEOUT_MS),
                     qPrintable(QStringLiteral("unit %1 not discovered").arg(n)));
        }

        const QList<int> buffers = MdnsReceiveBuffers();
        if (E2eLab::BackendIsDaemon()) {
            QVERIFY2(buffers.isEmpty(), "the daemon back end opened an mDNS socket of its own");
            return;
        }
        QVERIFY2(!buffers.isEmpty(), "no mDNS socket found in the process");
        const int kernelMax = KernelReceiveBufferMax();
        QVERIFY(kernelMax > 0);
        const int expected =
            2 * std::min(Platform::AvahiReceiveBufferPoll::REQUESTED_BYTES, kernelMax);
        for (const int size : buffers) QCOMPARE(size, expected);
    }

    // A unit withdrawn through the shared responder ages out while the
    // others stay, and is listed again once published again.
    void unitOfOneResponderIsWithdrawnAlone() {
        E2eSimProcess sim;
        QVERIFY2(sim.Start(SIM_HOST, OneResponderArguments(3)), qPrintable(sim.Errors()));
        E2eModelGraph graph;
        graph.Start();
        for (int n = 0; n < 3; ++n)
            QVERIFY(graph.WaitForUnit(UnitId(UnitAddress(n)), DISCOVERY_TIMEOUT_MS));

        const QString withdrawn = UnitId(UnitAddress(1));
        QVERIFY(sim.Control(QStringLiteral("withdraw U1")));
        QVERIFY2(
            QTest::qWaitFor([&] { return graph.Log->WasRemoved(withdrawn); }, AGING_TIMEOUT_MS),
            "the withdrawn unit was never aged out");
        QVERIFY(!graph.Log->WasRemoved(UnitId(UnitAddress(0))));
        QVERIFY(!graph.Log->WasRemoved(UnitId(UnitAddress(2))));
        QVERIFY(graph.Monitor->GetInfoFor(UnitId(UnitAddress(0))));
        QVERIFY(graph.Monitor->GetInfoFor(UnitId(UnitAddress(2))));

        QVERIFY(sim.Control(QStringLiteral("publish U1")));
        QVERIFY2(graph.WaitForUnit(withdrawn, AGING_TIMEOUT_MS),
                 "the unit published again was not listed");
    }
};

int main(int argc, char* argv[]) { return RunE2eTests<tst_DiscoveryAtScale>(argc, argv); }

#include "tst_DiscoveryAtScale.moc"
