// A unit's panel view model over the lab's network: a flood of spoofed
// statuses from another host, and changes the unit does not take.

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "E2eModelGraph.h"
#include "KelmPanelViewModelImpl/KelmPanelViewModel.h"
#include "Platform/Dispatcher.h"
#include "support/E2eLab.h"
#include "support/E2eSimProcess.h"
#include "support/FakeDispatcher.h"

using namespace KelmControl;
using namespace KelmControl::Tests;

namespace {

constexpr int SIM_HOST = 2;
constexpr int FLOOD_HOST = 3;
constexpr int DISCOVERY_TIMEOUT_MS = 10000;
constexpr int PACKET_TIMEOUT_MS = 5000;
constexpr int FLOOD_STATUSES = 1000000;
constexpr int FLOOD_TIMEOUT_MS = 120000;
// The unit's true gain, and the one the spoofed statuses claim.
constexpr int TRUE_GAIN = 77;
constexpr int SPOOFED_GAIN = 200;
const char* const FLOOD_OPTION = "--flood";

QString AddressA() { return E2eLab::HostAddress(SIM_HOST); }

// Resident memory of this process in kB.
long ResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Sends `count` distinct valid statuses (gain SPOOFED_GAIN, meter counting
// up) as fast as it can, with the unit's address and port as their source,
// to the multicast group through eth0. Prints the rate it reached.
int Flood(const char* source, const char* group, int count) {
    const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
    if (fd < 0) {
        std::perror("raw socket");
        return 1;
    }
    ip_mreqn interface {};
    interface.imr_ifindex = static_cast<int>(::if_nametoindex("eth0"));
    if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) != 0) {
        std::perror("IP_MULTICAST_IF");
        return 1;
    }
    constexpr int BATCH = 256;
    constexpr std::size_t SIZE = sizeof(iphdr) + sizeof(udphdr) + 24;
    std::vector<std::array<std::uint8_t, SIZE>> packets(BATCH);
    std::vector<iovec> vectors(BATCH);
    std::vector<mmsghdr> messages(BATCH);
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    ::inet_pton(AF_INET, group, &destination.sin_addr);
    in_addr from{};
    ::inet_pton(AF_INET, source, &from);
    for (int i = 0; i < BATCH; ++i) {
        auto& bytes = packets[static_cast<std::size_t>(i)];
        bytes.fill(0);
        auto* ip = reinterpret_cast<iphdr*>(bytes.data());
        ip->version = 4;
        ip->ihl = 5;
        ip->ttl = 1;
        ip->protocol = IPPROTO_UDP;
        ip->tot_len = htons(static_cast<std::uint16_t>(SIZE));
        ip->saddr = from.s_addr;
        ip->daddr = destination.sin_addr.s_addr;
        auto* udp = reinterpret_cast<udphdr*>(bytes.data() + sizeof(iphdr));
        udp->source = htons(41161);
        udp->dest = htons(6111);
        udp->len = htons(static_cast<std::uint16_t>(sizeof(udphdr) + 24));
        std::uint8_t* kelm = bytes.data() + sizeof(iphdr) + sizeof(udphdr);
        const std::uint8_t header[16] = {0x51, 0x4D, 0x20, 0x4B, 0x65, 0x6C, 0x6D, 0x00,
                                         0x18, 0x00, 0x01, 0x00, 0,    0,    0,    0};
        std::memcpy(kelm, header, sizeof header);
        kelm[17] = SPOOFED_GAIN;
        vectors[static_cast<std::size_t>(i)] = {bytes.data(), SIZE};
        auto& message = messages[static_cast<std::size_t>(i)].msg_hdr;
        message.msg_name = &destination;
        message.msg_namelen = sizeof destination;
        message.msg_iov = &vectors[static_cast<std::size_t>(i)];
        message.msg_iovlen = 1;
    }
    const auto start = std::chrono::steady_clock::now();
    int sent = 0;
    while (sent < count) {
        const int batch = std::min(BATCH, count - sent);
        for (int i = 0; i < batch; ++i) {
            // Meter level sent + i + 1 (24 bits, little-endian): every status differs.
            const std::uint32_t meter = static_cast<std::uint32_t>(sent + i + 1) & 0xFFFFFF;
            std::uint8_t* payload =
                packets[static_cast<std::size_t>(i)].data() + sizeof(iphdr) + sizeof(udphdr) + 16;
            payload[4] = static_cast<std::uint8_t>(meter);
            payload[5] = static_cast<std::uint8_t>(meter >> 8);
            payload[6] = static_cast<std::uint8_t>(meter >> 16);
        }
        const int done = ::sendmmsg(fd, messages.data(), static_cast<unsigned>(batch), 0);
        if (done < 0) {
            if (errno == ENOBUFS || errno == EAGAIN || errno == EINTR) continue;
            std::perror("sendmmsg");
            return 1;
        }
        sent += done;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.0f\n", sent, sent / seconds);
    ::close(fd);
    return 0;
}

// The worst lateness of a 10 ms timer on the UI thread while it runs.
class LatenessProbe {
public:
    LatenessProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(INTERVAL_MS);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 late = m_clock.restart() - INTERVAL_MS;
            if (late > m_worst) m_worst = late;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 WorstMs() const { return m_worst; }

private:
    static constexpr int INTERVAL_MS = 10;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_worst = 0;
};

}  // namespace

class tst_PanelViewModelEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!E2eLab::SkipReason().isEmpty()) QSKIP(qPrintable(E2eLab::SkipReason()));
        qInfo("DNS-SD back end: %s", qPrintable(E2eLab::Backend()));
        m_graph = std::make_unique<E2eModelGraph>();
        m_graph->Start();
    }

    void cleanupTestCase() { m_graph.reset(); }

    void init() {
        m_sim = std::make_unique<E2eSimProcess>();
        QVERIFY2(m_sim->Start(SIM_HOST,
                              {QStringLiteral("--dnssd-backend"), E2eLab::Backend(),
                               QStringLiteral("--unit"), QStringLiteral("A@%1").arg(AddressA())}),
                 qPrintable(m_sim->Errors()));
        QVERIFY2(m_graph->WaitForUnit(UnitId(AddressA()), DISCOVERY_TIMEOUT_MS),
                 "the unit was not discovered");
        QVERIFY(m_sim->Control(QStringLiteral("set A gain %1").arg(TRUE_GAIN)));
        m_device = m_graph->Open(QStringLiteral("A"), UnitId(AddressA()));
        QVERIFY(m_device);
        m_dispatcher =
            std::make_shared<Testing::FakeDispatcher>(Testing::FakeDispatcher::EMode::Forward);
        m_viewModel =
            std::make_unique<KelmPanelViewModelImpl::KelmPanelViewModel>(m_device, m_dispatcher);
        QTRY_VERIFY_WITH_TIMEOUT(m_viewModel->IsDeviceStatusValid(), PACKET_TIMEOUT_MS);
    }

    void cleanup() {
        if (m_viewModel) m_viewModel->DetachDevice();
        m_viewModel.reset();
        m_device.reset();
        m_sim.reset();
    }

    // Distinct valid statuses spoofed from the unit's address and port by
    // another host, as fast as it can send them: the queue to the UI thread
    // stays bounded, the UI thread keeps running, and once the flood ends the
    // panel shows what the unit really reports.
    void floodOfSpoofedStatuses() {
        QTRY_COMPARE_WITH_TIMEOUT(KelmPanelViewModelImpl::KelmPanelViewModel::PercentToGain(
                                      m_viewModel->InputGainPercent()),
                                  TRUE_GAIN, PACKET_TIMEOUT_MS);
        // Shared: the delivery thread may still run the handler after it is unsubscribed.
        const auto decoded = std::make_shared<std::atomic<int>>(0);
        const auto counting =
            m_device->OnStatusChanged().Subscribe([decoded](void*, const Model::StatusChange& e) {
                using Model::EStatusPart;
                if (e.testAnyFlags(EStatusPart::Meter | EStatusPart::ButtonStates |
                                   EStatusPart::Settings))
                    decoded->fetch_add(1, std::memory_order_relaxed);
            });
        int updates = 0;
        m_viewModel->PropertyChanged().Subscribe(
            [&updates](void*, const Platform::PropertyChangedArgs&) { ++updates; });

        QProcess flooder;
        flooder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const long residentBefore = ResidentKb();
        const LatenessProbe probe;
        flooder.start(
            E2eLab::ExecProgram(),
            E2eLab::ExecArguments(
                FLOOD_HOST,
                {QCoreApplication::applicationFilePath(), QString::fromLatin1(FLOOD_OPTION),
                 AddressA(), QStringLiteral("239.254.50.123"), QString::number(FLOOD_STATUSES)}));
        QVERIFY(flooder.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return flooder.state() == QProcess::NotRunning; },
                                FLOOD_TIMEOUT_MS));
        QElapsedTimer sinceFlood;
        sinceFlood.start();
        const long residentAfter = ResidentKb();
        const qint64 worstLateness = probe.WorstMs();
        QCOMPARE(flooder.exitCode(), 0);
        const QList<QByteArray> report = flooder.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(report.size(), 2);

        QTRY_COMPARE_WITH_TIMEOUT(KelmPanelViewModelImpl::KelmPanelViewModel::PercentToGain(
                                      m_viewModel->InputGainPercent()),
                                  TRUE_GAIN, PACKET_TIMEOUT_MS);
        const qint64 recoveryMs = sinceFlood.elapsed();
        m_device->OnStatusChanged().Unsubscribe(counting);

        std::printf(
            "FLOOD: %s spoofed statuses at %s/s; %d decoded as changes, %d panel updates;"
            " UI timer worst lateness %lld ms; resident memory %+ld kB (%ld -> %ld kB);"
            " most updates queued %d; true state shown %lld ms after the flood\n",
            report[0].constData(), report[1].constData(), decoded->load(), updates,
            static_cast<long long>(worstLateness), residentAfter - residentBefore, residentBefore,
            residentAfter, m_dispatcher->MaxQueued(), static_cast<long long>(recoveryMs));
        std::fflush(stdout);
        QVERIFY(decoded->load() > 0);
        QVERIFY2(m_dispatcher->MaxQueued() <= 2, "updates piled up on the UI thread");
        QVERIFY2(worstLateness < 1000, "the UI thread stalled");
        QVERIFY2(residentAfter - residentBefore < 64 * 1024, "memory grew with the flood");
    }

    // The unit ignores the first control packet: it is sent again a second
    // later, the unit takes it, and nothing is marked.
    void lostControlPacketIsSentAgain() {
        QStringList names;
        m_viewModel->PropertyChanged().Subscribe(
            [&names](void*, const Platform::PropertyChangedArgs& args) {
                names << args->PropertyName;
            });
        QVERIFY(m_sim->Control(QStringLiteral("ignore-control A 1")));
        m_sim->ClearPackets();
        QCoro::waitFor(m_viewModel->SetInputGainPercent(GainPercent(150)));
        QVERIFY(m_sim->WaitForPacket([](const QJsonObject& p) { return IsControl(p, 150); },
                                     PACKET_TIMEOUT_MS));
        QVERIFY(m_sim->WaitForPacket([](const QJsonObject& p) { return IsControl(p, 150); },
                                     PACKET_TIMEOUT_MS, ControlIndex(0) + 1));
        QTRY_COMPARE_WITH_TIMEOUT(GainShown(), 150, PACKET_TIMEOUT_MS);
        QTest::qWait(1500);  // past the next confirmation deadline
        QCOMPARE(ControlsSent(), 2);
        QCOMPARE(m_viewModel->UnconfirmedFields(), 0u);
        QVERIFY(!names.contains(QStringLiteral("confirmation")));
    }

    // The unit takes no control packet at all: three tries, then the gain is
    // marked not confirmed, until a status shows it.
    void refusedChangeIsMarkedNotConfirmed() {
        int confirmations = 0;
        m_viewModel->PropertyChanged().Subscribe(
            [&confirmations](void*, const Platform::PropertyChangedArgs& args) {
                if (args->PropertyName == QLatin1String("confirmation")) ++confirmations;
            });
        QVERIFY(m_sim->Control(QStringLiteral("refuse-control A on")));
        m_sim->ClearPackets();
        QCoro::waitFor(m_viewModel->SetInputGainPercent(GainPercent(150)));
        const auto gainField = ViewModels::FieldBit(ViewModels::EPanelField::InputGain);
        QTRY_COMPARE_WITH_TIMEOUT(m_viewModel->UnconfirmedFields(), gainField,
                                  3 * PACKET_TIMEOUT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(confirmations, 1, PACKET_TIMEOUT_MS);
        QCOMPARE(GainShown(), TRUE_GAIN);
        QTest::qWait(1500);  // nothing more is sent
        QCOMPARE(ControlsSent(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(
                m_sim->PacketsOf("A", "SetControl")[i].value(QLatin1String("inputGain")).toInt(),
                150);
        }

        QVERIFY(m_sim->Control(QStringLiteral("set A gain 150")));
        QTRY_COMPARE_WITH_TIMEOUT(m_viewModel->UnconfirmedFields(), 0u, PACKET_TIMEOUT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(confirmations, 2, PACKET_TIMEOUT_MS);
        QVERIFY(m_sim->Control(QStringLiteral("refuse-control A off")));
    }

private:
    static double GainPercent(int raw) {
        return KelmPanelViewModelImpl::KelmPanelViewModel::GainToPercent(
            static_cast<std::uint8_t>(raw));
    }
    int GainShown() const {
        return KelmPanelViewModelImpl::KelmPanelViewModel::PercentToGain(
            m_viewModel->InputGainPercent());
    }
    static bool IsControl(const QJsonObject& packet, int gain) {
        return packet.value(QLatin1String("unit")).toString() == QLatin1String("A") &&
               packet.value(QLatin1String("command")).toString() == QLatin1String("SetControl") &&
               packet.value(QLatin1String("inputGain")).toInt() == gain;
    }
    int ControlsSent() const {
        QCoreApplication::processEvents();
        return static_cast<int>(m_sim->PacketsOf("A", "SetControl").size());
    }
    // Where the n-th logged control packet stands in the log.
    qsizetype ControlIndex(int n) const {
        const auto& packets = m_sim->Packets();
        for (qsizetype i = 0; i < packets.size(); ++i) {
            if (packets[i].value(QLatin1String("command")).toString() ==
                    QLatin1String("SetControl") &&
                n-- == 0)
                return i;
        }
        return packets.size();
    }

    std::unique_ptr<E2eModelGraph> m_graph;
    std::unique_ptr<E2eSimProcess> m_sim;
    std::shared_ptr<ModelImpl::KelmDevice> m_device;
    std::shared_ptr<Testing::FakeDispatcher> m_dispatcher;
    std::unique_ptr<KelmPanelViewModelImpl::KelmPanelViewModel> m_viewModel;
};

int main(int argc, char* argv[]) {
    // The flooder: this program again, run in another lab host.
    if (argc == 5 && std::strcmp(argv[1], FLOOD_OPTION) == 0) {
        return Flood(argv[2], argv[3], std::atoi(argv[4]));
    }
    return RunE2eTests<tst_PanelViewModelEndToEnd>(argc, argv);
}

#include "tst_PanelViewModelEndToEnd.moc"
