// The application's host on several networks, as in a facility: eth0 on the
// units' network without the default route, eth1 on an office network that
// holds it (so the kernel's own choice for the group is eth1), and a second
// units' network reached by an interface that appears while the application
// runs.

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>
#include <atomic>

#include "Common/Defs.h"
#include "E2eModelGraph.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"

using namespace KelmControl;
using namespace KelmControl::Tests;
using E2eLab::Prefix;
using E2eLab::RunLab;

namespace {

constexpr int UNIT_HOST = 2;
// On a second units' network, reached only through the interface added at run time.
constexpr int SECOND_NET_HOST = 4;
constexpr int DISCOVERY_TIMEOUT_MS = 15000;
// A connection counts as alive from its start; what shows that statuses
// arrive is the first decoded status, and being alive still after the
// keepalive timeout.
constexpr int STATUS_TIMEOUT_MS = 10000;
constexpr int PAST_KEEPALIVE_TIMEOUT_MS = 8000;
// Memberships follow the interfaces from the one-second timer.
constexpr int JOIN_TIMEOUT_MS = 10000;
// Longer than the keepalive timeout (7 s) and the silence report (10 s).
constexpr int SILENT_WAIT_MS = 15000;
constexpr int STATUS_INTERVAL_MS = 20;

QString AddressA() { return E2eLab::HostAddress(UNIT_HOST); }
QString AddressC() { return QStringLiteral("10.79.0.14"); }
QString AppAddressOnSecondNet() { return QStringLiteral("10.79.0.11/24"); }


QString RunInBridge(const QStringList& command) {
    QProcess ip;
    ip.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"),
                                               Prefix() + QStringLiteral("-br")} +
                                       command);
    ip.waitForFinished(10000);
    return QString::fromLocal8Bit(ip.readAllStandardOutput());
}

QStringList SimArguments(const QString& unit) {
    return {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
            QStringLiteral("--interval"),      QString::number(STATUS_INTERVAL_MS),
            QStringLiteral("--unit"),          unit};
}

// Datagrams from one sender as the communicator delivered them, counted on
// the delivery thread.
class SenderCount {
public:
    SenderCount(Model::ICommunicator& communicator, QString address)
        : m_communicator(communicator), m_address(std::move(address)) {
        m_subscription = communicator.OnDatagramReceived().Subscribe(
            [this](void*, const Model::MessageReceivedArgs& args) {
                if (args.remoteAddress.DisplayName() == m_address) ++m_count;
            });
    }
    ~SenderCount() { m_communicator.OnDatagramReceived().Unsubscribe(m_subscription); }
    SenderCount(const SenderCount&) = delete;
    SenderCount& operator=(const SenderCount&) = delete;
    int Count() const { return m_count.load(); }
    void Reset() { m_count = 0; }

private:
    Model::ICommunicator& m_communicator;
    QString m_address;
    std::atomic<int> m_count{0};
    Platform::SubscriptionId m_subscription = 0;
};

// A second receiver of the group on eth0 only, as another program on the
// host would be: what reached the host, to compare the transport with.
class ReferenceReceiver {
public:
    explicit ReferenceReceiver(QString address) : m_address(std::move(address)) {
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] { Drain(); });
    }
    bool Start() {
        const QNetworkInterface eth0 = QNetworkInterface::interfaceFromName(QStringLiteral("eth0"));
        const bool joined =
            m_socket.bind(QHostAddress::AnyIPv4, Common::Defs::DefaultMulticastPort.toUShort(),
                          QUdpSocket::ShareAddress) &&
            m_socket.joinMulticastGroup(QHostAddress(Common::Defs::DefaultMulticastIp), eth0);
        m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);
        return joined;
    }
    // Counts what is queued from the address.
    int Drain() {
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_socket.receiveDatagram();
            if (datagram.senderAddress().toString() == m_address) ++m_count;
        }
        return m_count;
    }
    void Reset() {
        Drain();
        m_count = 0;
    }

private:
    QString m_address;
    QUdpSocket m_socket;
    int m_count = 0;
};

bool Joined(const E2eModelGraph& graph, const QString& name) {
    return graph.Communicator.State().joinedInterfaces.contains(name);
}

}  // namespace

class tst_FacilityNetworks : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<E2eSimProcess> m_simA;
    std::unique_ptr<E2eSimProcess> m_simC;

    // Unit A opened; null, saying why, when it could not be.
    static std::shared_ptr<ModelImpl::KelmDevice> OpenA(E2eModelGraph& graph) {
        if (!graph.WaitForUnit(UnitId(AddressA()), DISCOVERY_TIMEOUT_MS)) {
            qWarning("unit A was not discovered");
            return nullptr;
        }
        auto device = graph.Open(QStringLiteral("A"), UnitId(AddressA()));
        if (!device) qWarning("unit A could not be opened");
        return device;
    }

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        qInfo("DNS-SD back end: %s", qPrintable(E2eLab::Backend()));
        QVERIFY(RunLab({QStringLiteral("office"), Prefix(), QString::number(E2eLab::APP_HOST)}));
        const QString host = QString::number(SECOND_NET_HOST);
        QVERIFY(RunLab({QStringLiteral("host"), Prefix(), host}));
        QVERIFY(RunLab({QStringLiteral("attach"), Prefix(), host, QStringLiteral("units2"),
                        QStringLiteral("eth0"), AddressC() + QStringLiteral("/24")}));
        QVERIFY(RunLab(E2eLab::ExecArguments(
            SECOND_NET_HOST,
            {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("add"),
             QStringLiteral("224.0.0.0/4"), QStringLiteral("dev"), QStringLiteral("eth0")})));
        if (E2eLab::BackendIsDaemon()) QVERIFY(E2eLab::StartDaemon(SECOND_NET_HOST));

        m_simA = std::make_unique<E2eSimProcess>();
        QVERIFY2(m_simA->Start(UNIT_HOST, SimArguments(QStringLiteral("A@") + AddressA())),
                 qPrintable(m_simA->Errors()));
        m_simC = std::make_unique<E2eSimProcess>();
        QVERIFY2(m_simC->Start(SECOND_NET_HOST, SimArguments(QStringLiteral("C@") + AddressC())),
                 qPrintable(m_simC->Errors()));
    }

    void cleanupTestCase() {
        m_simA.reset();
        m_simC.reset();
    }

    // The kernel alone would join on eth1 and hear nothing: the transport
    // joins on every interface, so with the default the unit comes alive.
    void unitsAliveWithEveryInterface() {
        E2eModelGraph graph;
        graph.Start();
        QVERIFY(Joined(graph, QStringLiteral("eth0")));
        QVERIFY(Joined(graph, QStringLiteral("eth1")));
        const auto device = OpenA(graph);
        QVERIFY(device);
        QTRY_VERIFY_WITH_TIMEOUT(device->Status().IsValid(), STATUS_TIMEOUT_MS);
        // And stays alive, past the keepalive timeout.
        QTest::qWait(PAST_KEEPALIVE_TIMEOUT_MS);
        QVERIFY(device->Alive());
        device->Detach();
    }

    // The multicast port held by another program without sharing when the
    // application starts, freed later: bound again without the operator, the
    // condition goes, and the unit's statuses arrive.
    void takenPortFreedIsBoundWithoutOperator() {
        QStringList conditions;
        auto owner = std::make_unique<QUdpSocket>();
        QVERIFY(owner->bind(QHostAddress::AnyIPv4, Common::Defs::DefaultMulticastPort.toUShort(),
                            QUdpSocket::DontShareAddress));
        E2eModelGraph graph;
        graph.Manager->OnCondition().Subscribe(
            [&conditions](void*, const Model::NetworkCondition& condition) {
                if (condition.Key == QLatin1String("socket")) conditions.append(condition.Text);
            });
        graph.Start();
        QVERIFY(!graph.Communicator.IsRunning());
        QCOMPARE(conditions.size(), 1);
        QVERIFY2(conditions[0].contains(Common::Defs::DefaultMulticastPort),
                 qPrintable(conditions[0]));
        owner.reset();
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(graph.Communicator.IsRunning(), 10000);
        qInfo("bound %lld ms after the port was freed", static_cast<long long>(clock.elapsed()));
        QCOMPARE(conditions, (QStringList{conditions[0], QString()}));
        const auto device = OpenA(graph);
        QVERIFY(device);
        QTRY_VERIFY_WITH_TIMEOUT(device->Status().IsValid(), STATUS_TIMEOUT_MS);
        device->Detach();
    }

    // The operator's choice decides where the group is received.
    void interfaceChoiceDecides_data() {
        QTest::addColumn<QStringList>("interfaces");
        QTest::addColumn<bool>("alive");
        QTest::newRow("the units' interface") << QStringList{QStringLiteral("eth0")} << true;
        QTest::newRow("the office interface") << QStringList{QStringLiteral("eth1")} << false;
    }
    void interfaceChoiceDecides() {
        QFETCH(QStringList, interfaces);
        QFETCH(bool, alive);
        // Before the graph: its manager raises the end of the condition as it stops.
        QStringList conditions;
        E2eModelGraph graph(interfaces);
        SenderCount fromA(graph.Communicator, AddressA());
        graph.Manager->OnCondition().Subscribe(
            [&conditions](void*, const Model::NetworkCondition& condition) {
                if (condition.Key == QLatin1String("silence")) conditions.append(condition.Text);
            });
        graph.Start();
        QCOMPARE(graph.Communicator.State().joinedInterfaces, interfaces);
        const auto device = OpenA(graph);
        if (alive) {
            QVERIFY(device);
            QTRY_VERIFY_WITH_TIMEOUT(device->Status().IsValid(), STATUS_TIMEOUT_MS);
            QTest::qWait(PAST_KEEPALIVE_TIMEOUT_MS);
            QVERIFY(device->Alive());
            QCOMPARE(conditions, QStringList());
        } else {
            // Listed or not (that is discovery's choice), the statuses it
            // sends on its own never arrive.
            QTest::qWait(SILENT_WAIT_MS);
            QCOMPARE(fromA.Count(), 0);
            if (device) {
                QVERIFY(!device->Alive());
                // The operator is told where the application listens.
                QVERIFY(!conditions.isEmpty());
                QVERIFY2(conditions.last().contains(QLatin1String("eth1")) &&
                             conditions.last().contains(Common::Defs::DefaultMulticastIp),
                         qPrintable(conditions.last()));
            }
        }
        if (device) device->Detach();
    }

    // An interface added while the application runs is joined within a few
    // seconds and the unit behind it comes alive; removing it again leaves
    // the units' datagrams on eth0 untouched.
    void interfaceAddedAndRemovedAtRunTime() {
        E2eModelGraph graph;
        SenderCount fromA(graph.Communicator, AddressA());
        ReferenceReceiver reference(AddressA());
        QVERIFY(reference.Start());
        graph.Start();
        const auto a = OpenA(graph);
        QVERIFY(a);
        QTRY_VERIFY_WITH_TIMEOUT(a->Status().IsValid(), STATUS_TIMEOUT_MS);

        // Both counts over the same window: A sends only between resume and silence.
        QVERIFY(m_simA->Control(QStringLiteral("silence A")));
        QTest::qWait(500);
        reference.Reset();
        fromA.Reset();
        QVERIFY(m_simA->Control(QStringLiteral("resume A")));
        QTest::qWait(1000);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(
            RunLab({QStringLiteral("attach"), Prefix(), QString::number(E2eLab::APP_HOST),
                    QStringLiteral("units2"), QStringLiteral("eth2"), AppAddressOnSecondNet()}));
        const qint64 added = clock.elapsed();
        QVERIFY(QTest::qWaitFor([&] { return Joined(graph, QStringLiteral("eth2")); },
                                JOIN_TIMEOUT_MS));
        const qint64 joined = clock.elapsed();
        QVERIFY2(graph.WaitForUnit(UnitId(AddressC()), DISCOVERY_TIMEOUT_MS),
                 "the unit behind the new interface was not discovered");
        const auto c = graph.Open(QStringLiteral("C"), UnitId(AddressC()));
        QVERIFY(c);
        QTRY_VERIFY_WITH_TIMEOUT(c->Status().IsValid(), STATUS_TIMEOUT_MS);
        const qint64 cStatus = clock.elapsed();
        c->Detach();

        const qint64 removing = clock.elapsed();
        QVERIFY(RunLab({QStringLiteral("detach"), Prefix(), QString::number(E2eLab::APP_HOST),
                        QStringLiteral("eth2")}));
        QVERIFY(QTest::qWaitFor([&] { return !Joined(graph, QStringLiteral("eth2")); },
                                JOIN_TIMEOUT_MS));
        const qint64 left = clock.elapsed();
        // Past the keepalive timeout since the window began: A never stopped.
        QTest::qWait(3000);
        QVERIFY(a->Alive());
        QVERIFY(Joined(graph, QStringLiteral("eth0")));

        QVERIFY(m_simA->Control(QStringLiteral("silence A")));
        QTest::qWait(1000);
        const int atHost = reference.Drain();
        const int delivered = fromA.Count();
        QVERIFY(m_simA->Control(QStringLiteral("resume A")));
        qInfo(
            "interface added in %lld ms; joined %lld ms after; first status of the unit behind it "
            "%lld ms "
            "after; left %lld ms after removal; unit A on eth0: %d datagrams reached the host, "
            "%d delivered by the transport (%d lost) over %lld ms",
            static_cast<long long>(added), static_cast<long long>(joined - added),
            static_cast<long long>(cStatus - added), static_cast<long long>(left - removing),
            atHost, delivered, atHost - delivered, static_cast<long long>(clock.elapsed()));
        QVERIFY(atHost > 0);
        QCOMPARE(delivered, atHost);
        a->Detach();
    }

    // With IGMP snooping and a querier on the units' bridge, group traffic
    // reaches only ports whose host reported a membership: the transport's
    // join on eth0 reports it, and the statuses keep arriving.
    void statusesArriveThroughSnoopingBridge() {
        E2eModelGraph graph;
        SenderCount fromA(graph.Communicator, AddressA());
        graph.Start();
        const auto a = OpenA(graph);
        QVERIFY(a);
        QTRY_VERIFY_WITH_TIMEOUT(a->Status().IsValid(), STATUS_TIMEOUT_MS);
        QVERIFY(RunLab(
            {QStringLiteral("snooping"), Prefix(), QStringLiteral("units"), QStringLiteral("on")}));
        // The app host's port (v1) is a member once the querier's query was answered.
        QVERIFY(QTest::qWaitFor(
            [] {
                const QString mdb = RunInBridge(
                    {QStringLiteral("bridge"), QStringLiteral("mdb"), QStringLiteral("show")});
                return mdb.contains(QStringLiteral("port v1")) &&
                       mdb.contains(Common::Defs::DefaultMulticastIp);
            },
            15000));
        fromA.Reset();
        QTest::qWait(8000);
        const int received = fromA.Count();
        QVERIFY(RunLab({QStringLiteral("snooping"), Prefix(), QStringLiteral("units"),
                        QStringLiteral("off")}));
        QVERIFY2(received > 100, qPrintable(QString::number(received)));
        QVERIFY(a->Alive());
        a->Detach();
    }
};

int main(int argc, char* argv[]) { return RunE2eTests<tst_FacilityNetworks>(argc, argv); }
#include "tst_FacilityNetworks.moc"
