// The WebSocket events under load: 64 loopback units at 50 statuses/s each
// (the meter moving on every one, the input type changed on the unit once a
// second per unit) and 100 WebSocket clients subscribed to meters, on four
// client threads. The engine's CPU (the process's less the senders' and the
// clients' threads), its receive thread's CPU per datagram, and the time
// from a status that changes a setting leaving the unit to the "change"
// message at each client; against the same engine and units with no API,
// where the time ends at the change feed on the UI thread.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QWebSocket>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Services/ChangeEntry.h"
#include "support/ApiRig.h"
#include "support/Figure.h"
#include "support/ProcStats.h"
#include "support/UiThread.h"
#include "support/UnitSenders.h"

using namespace KelmBench;
using namespace KelmControl;

namespace {

constexpr int UNITS = 64;
constexpr int CLIENTS = 100;
constexpr int CLIENT_THREADS = 4;
constexpr int STATUSES_PER_S = 50;
// The input type cycles line, mic, phantom.
constexpr int INPUTS = 3;

std::uint32_t UnitAddress(int i) {
    static const std::uint32_t network = 1u + static_cast<std::uint32_t>(::getpid()) % 250u;
    return (127u << 24) | (network << 16) | (15u << 8) | (1u + static_cast<std::uint32_t>(i));
}

std::int64_t ProcessCpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int InputIndex(const QString& name) {
    if (name == QLatin1String("line")) return 0;
    if (name == QLatin1String("mic")) return 1;
    if (name == QLatin1String("phantom")) return 2;
    return -1;
}

// When each unit last sent each input type, for the receivers to match.
struct SendTimes {
    std::array<std::array<std::atomic<std::int64_t>, INPUTS>, UNITS> at{};
    std::int64_t Of(int unit, int input) const {
        return at[static_cast<std::size_t>(unit)][static_cast<std::size_t>(input)].load(
            std::memory_order_acquire);
    }
};

// The units: one thread sends every unit's statuses on an even schedule.
class Units {
public:
    Units(std::uint16_t enginePort, SendTimes& times) : m_times(times) {
        for (int i = 0; i < UNITS; ++i) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(UnitAddress(i));
            address.sin_port = htons(UNIT_PORT);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                std::perror("bench: bind unit");
                std::exit(2);
            }
            m_fds.push_back(fd);
        }
        m_engine.sin_family = AF_INET;
        m_engine.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_engine.sin_port = htons(enginePort);
        m_thread = std::thread([this] { Loop(); });
    }
    ~Units() {
        m_stop = true;
        m_thread.join();
        for (const int fd : m_fds) ::close(fd);
    }
    pid_t Tid() const { return m_tid.load(); }
    std::int64_t Changes() const { return m_changes.load(); }
    std::int64_t Sent() const { return m_sent.load(); }

private:
    void Loop() {
        m_tid = CurrentTid();
        const std::int64_t slot = 1'000'000'000 / (STATUSES_PER_S * UNITS);
        const std::int64_t start = NowNs();
        std::vector<std::uint32_t> counts(UNITS, 0);
        for (std::int64_t j = 0; !m_stop; ++j) {
            const std::int64_t due = start + j * slot;
            const std::int64_t wait = due - NowNs();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
            const auto unit = static_cast<std::size_t>(j % UNITS);
            const std::uint32_t count = counts[unit]++;
            // The meter swings across the LED marks; the input changes once a second.
            auto datagram = StatusDatagram(count % 2 ? 0x0F4240 + count % 97 : 0x01E848 + count % 89);
            const int input = static_cast<int>((count / STATUSES_PER_S) % INPUTS);
            datagram[16] = static_cast<std::uint8_t>(0x04 | input);
            if (count % STATUSES_PER_S == 0 && count > 0) {
                m_times.at[unit][static_cast<std::size_t>(input)].store(NowNs(),
                                                                         std::memory_order_release);
                ++m_changes;
            }
            ::sendto(m_fds[unit], datagram.data(), datagram.size(), 0,
                     reinterpret_cast<const sockaddr*>(&m_engine), sizeof m_engine);
            ++m_sent;
        }
    }

    SendTimes& m_times;
    std::vector<int> m_fds;
    sockaddr_in m_engine{};
    std::atomic<bool> m_stop{false};
    std::atomic<pid_t> m_tid{0};
    std::atomic<std::int64_t> m_changes{0};
    std::atomic<std::int64_t> m_sent{0};
    std::thread m_thread;
};

// The latencies one thread measured, and what it received.
struct Received {
    std::mutex mutex;
    std::vector<std::int64_t> latencies;
    std::int64_t changes = 0;
    std::int64_t meters = 0;
    std::int64_t snapshots = 0;
};

// WebSocket clients on a thread of their own, subscribed to meters.
class ClientThread {
public:
    ClientThread(int clients, std::uint16_t port, const SendTimes& times,
                 const std::map<QString, int>& units, std::atomic<bool>& measuring)
        : m_times(times), m_units(units), m_measuring(measuring) {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, clients, port] {
                m_tid = CurrentTid();
                for (int i = 0; i < clients; ++i) Connect(port);
            },
            Qt::BlockingQueuedConnection);
    }
    ~ClientThread() {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_sockets.clear(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    pid_t Tid() const { return m_tid.load(); }
    Received& Counts() { return m_received; }

private:
    struct Context : QObject {};

    void Connect(std::uint16_t port) {
        auto socket = std::make_unique<QWebSocket>();
        QWebSocket* raw = socket.get();
        QObject::connect(raw, &QWebSocket::connected, raw, [raw] {
            raw->sendTextMessage(QStringLiteral(R"({"type":"subscribe","meters":true})"));
        });
        QObject::connect(raw, &QWebSocket::textMessageReceived, raw,
                         [this](const QString& text) { OnMessage(text); });
        raw->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(port)));
        m_sockets.push_back(std::move(socket));
    }

    void OnMessage(const QString& text) {
        const std::int64_t now = NowNs();
        // Meters counted without parsing: the clients' cost is not what is measured.
        if (text.startsWith(QLatin1String("{\"id\"")) && text.contains(QLatin1String("\"meter\""))) {
            std::lock_guard lock(m_received.mutex);
            if (m_measuring) ++m_received.meters;
            return;
        }
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        const QString type = message.value(QLatin1String("type")).toString();
        std::lock_guard lock(m_received.mutex);
        if (type == QLatin1String("meter")) {
            if (m_measuring) ++m_received.meters;
        } else if (type == QLatin1String("snapshot")) {
            ++m_received.snapshots;
        } else if (type == QLatin1String("change") &&
                   message.value(QLatin1String("field")).toString() == QLatin1String("input")) {
            const auto unit = m_units.find(message.value(QLatin1String("unitId")).toString());
            const int input = InputIndex(message.value(QLatin1String("after")).toString());
            if (unit == m_units.end() || input < 0 || !m_measuring) return;
            ++m_received.changes;
            m_received.latencies.push_back(now - m_times.Of(unit->second, input));
        }
    }

    const SendTimes& m_times;
    const std::map<QString, int>& m_units;
    std::atomic<bool>& m_measuring;
    QThread m_thread;
    Context m_context;
    std::vector<std::unique_ptr<QWebSocket>> m_sockets;
    std::atomic<pid_t> m_tid{0};
    Received m_received;
};

double Percentile(std::vector<std::int64_t> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return static_cast<double>(values[index]) / 1e6;
}

struct Window {
    double engineCorePercent = 0;
    double receiveUsPerDatagram = 0;
    double seconds = 0;
    std::int64_t changesSent = 0;
};

// CPU over `seconds`: the process's, less the threads that are not the engine's.
Window Measure(double seconds, const Units& units, pid_t receiveTid,
               const std::vector<pid_t>& others) {
    std::vector<std::int64_t> before;
    for (const pid_t tid : others) before.push_back(ThreadCpuNs(tid));
    const std::int64_t process0 = ProcessCpuNs();
    const std::int64_t receive0 = ThreadCpuNs(receiveTid);
    const std::int64_t sent0 = units.Sent();
    const std::int64_t changes0 = units.Changes();
    const std::int64_t t0 = NowNs();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    const std::int64_t elapsed = NowNs() - t0;
    std::int64_t excluded = 0;
    for (std::size_t i = 0; i < others.size(); ++i) excluded += ThreadCpuNs(others[i]) - before[i];
    Window window;
    window.seconds = static_cast<double>(elapsed) / 1e9;
    window.engineCorePercent =
        100.0 * static_cast<double>(ProcessCpuNs() - process0 - excluded) / static_cast<double>(elapsed);
    const std::int64_t datagrams = units.Sent() - sent0;
    window.receiveUsPerDatagram = datagrams ? static_cast<double>(ThreadCpuNs(receiveTid) - receive0) /
                                                  static_cast<double>(datagrams) / 1000.0
                                            : 0;
    window.changesSent = units.Changes() - changes0;
    return window;
}

void Run(ApiRig& rig, const std::map<QString, int>& ids, Units& units, pid_t receiveTid,
         const SendTimes& times) {
    const double seconds = Smoke() ? 2 : 10;
    // Settled: every connection open and reporting.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // Without the API: the change feed on the UI thread is the end.
    std::mutex feedMutex;
    std::vector<std::int64_t> feedLatencies;
    std::atomic<bool> measuring{false};
    Platform::SubscriptionId feed = 0;
    RunOnUiThread([&] {
        feed = rig.Engine().OnChange().Subscribe([&](void*, const Services::ChangeEntry& entry) {
            const std::int64_t now = NowNs();
            if (!measuring || entry.Field != QLatin1String("input")) return;
            const auto unit = ids.find(entry.UnitId);
            const int input = InputIndex(entry.After);
            if (unit == ids.end() || input < 0) return;
            std::lock_guard lock(feedMutex);
            feedLatencies.push_back(now - times.Of(unit->second, input));
        });
    });
    measuring = true;
    const Window bare = Measure(seconds, units, receiveTid, {units.Tid()});
    measuring = false;
    std::vector<std::int64_t> bareFeed;
    {
        std::lock_guard lock(feedMutex);
        bareFeed.swap(feedLatencies);
    }

    // With the API and its clients.
    std::uint16_t port = 0;
    RunOnUiThread([&] { port = rig.StartApi(); });
    std::vector<std::unique_ptr<ClientThread>> threads;
    for (int t = 0; t < CLIENT_THREADS; ++t) {
        auto thread = std::make_unique<ClientThread>(CLIENTS / CLIENT_THREADS, port, times, ids, measuring);
        threads.push_back(std::move(thread));
    }
    const auto snapshots = [&] {
        std::int64_t total = 0;
        for (auto& thread : threads) {
            std::lock_guard lock(thread->Counts().mutex);
            total += thread->Counts().snapshots;
        }
        return total;
    };
    for (int wait = 0; wait < 300 && snapshots() < CLIENTS; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (snapshots() < CLIENTS) {
        std::fprintf(stderr, "bench: only %lld of %d clients got their snapshot\n",
                     static_cast<long long>(snapshots()), CLIENTS);
        std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::vector<pid_t> others{units.Tid()};
    for (auto& thread : threads) others.push_back(thread->Tid());
    measuring = true;
    const Window served = Measure(seconds, units, receiveTid, others);
    measuring = false;
    RunOnUiThread([&] { rig.Engine().OnChange().Unsubscribe(feed); });
    // The last changes of the window on their way.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::vector<std::int64_t> clientLatencies;
    std::int64_t changes = 0;
    std::int64_t meters = 0;
    for (auto& thread : threads) {
        std::lock_guard lock(thread->Counts().mutex);
        clientLatencies.insert(clientLatencies.end(), thread->Counts().latencies.begin(),
                               thread->Counts().latencies.end());
        changes += thread->Counts().changes;
        meters += thread->Counts().meters;
    }
    threads.clear();

    const std::string suffix = ".64units_100clients";
    Report({"api.events_engine_cpu" + suffix, served.engineCorePercent, bare.engineCorePercent,
            "% of a core", "<= 50 %", served.engineCorePercent <= 50, 1});
    Report({"api.events_receive_cpu_per_datagram" + suffix, served.receiveUsPerDatagram,
            bare.receiveUsPerDatagram, "us", "<= 1.10x",
            served.receiveUsPerDatagram <= 1.10 * bare.receiveUsPerDatagram, 2});
    const double p99 = Percentile(clientLatencies, 0.99);
    Report({"api.events_status_to_client_p99" + suffix, p99, Percentile(bareFeed, 0.99), "ms",
            "< 20 ms", !clientLatencies.empty() && p99 < 20, 2});
    const double p50 = Percentile(clientLatencies, 0.5);
    Report({"api.events_status_to_client_median" + suffix, p50, Percentile(bareFeed, 0.5),
            "ms", "< 20 ms", !clientLatencies.empty() && p50 < 20, 2});
    // Where the time goes: the change feed reached with the API serving, against without.
    const double feedP99 = Percentile(feedLatencies, 0.99);
    Report({"api.events_status_to_feed_p99" + suffix, feedP99, Percentile(bareFeed, 0.99), "ms",
            "report", true, 2});
    // Each client hears every change of the window (those at its ends may fall either side).
    const double expected = static_cast<double>(served.changesSent) * CLIENTS;
    const double delivered = expected > 0 ? static_cast<double>(changes) / expected : 0;
    Report({"api.events_changes_delivered" + suffix, delivered, 1, "", ">= 0.99",
            delivered >= 0.99, 3});
    const double meterRate =
        static_cast<double>(meters) / (served.seconds * CLIENTS * UNITS);
    Report({"api.events_meters_per_unit_per_s" + suffix, meterRate, 10, "/s", "<= 10.5 /s",
            meterRate > 0 && meterRate <= 10.5, 2});
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    auto rig = std::make_unique<ApiRig>();
    SendTimes times;
    std::map<QString, int> ids;
    for (int i = 0; i < UNITS; ++i) ids[rig->Report(UnitAddress(i), UNIT_PORT)] = i;
    // The transport's receive thread, as the first datagram shows it.
    std::atomic<pid_t> receiveTid{0};
    const auto probe = rig->Engine().Transport().OnDatagramReceived().Subscribe(
        [&receiveTid](void*, const Model::MessageReceivedArgs&) { receiveTid = CurrentTid(); });
    auto units = std::make_unique<Units>(rig->EnginePort(), times);
    // The window's panels hold the units open; the API holds them too once it runs.
    for (const auto& [id, index] : ids) rig->Lease(id);
    while (receiveTid == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    rig->Engine().Transport().OnDatagramReceived().Unsubscribe(probe);
    std::thread driver([&] {
        Run(*rig, ids, *units, receiveTid, times);
        QuitUi();
    });
    app.exec();
    driver.join();
    units.reset();
    rig.reset();
    return 0;
}
