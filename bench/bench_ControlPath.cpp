// From a setter of the panel view model to the control datagram on the wire
// (received on loopback), against a bare sendto from the same process; and a
// drag: a setter every 2 ms for 2 s, seen on the wire.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "support/Figure.h"
#include "support/LoopbackGraph.h"
#include "support/ProcStats.h"
#include "support/UiThread.h"
#include "support/UnitSenders.h"

using namespace KelmBench;
using KelmControl::KelmPanelViewModelImpl::KelmPanelViewModel;

namespace {

// Kept in host byte order, so each sockaddr built from it goes through htonl. It lies in the
// loopback range, so nothing leaves the machine.
constexpr std::uint32_t UNIT_ADDRESS = (127u << 24) | (14u << 8) | 1u;

// The unit's end: records when each control packet arrived and its gain byte.
class WireRecorder {
public:
    struct Packet {
        // Same clock as the t0 in Latencies, so the two can be subtracted.
        std::int64_t at;
        std::uint8_t gain;
        bool control;
    };

    WireRecorder() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(UNIT_ADDRESS);
        address.sin_port = htons(UNIT_PORT);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::perror("bench: bind unit");
            std::exit(2);
        }
        // Started last, because Loop reads from m_fd at once and needs it bound.
        m_thread = std::thread([this] { Loop(); });
    }
    ~WireRecorder() {
        // Raised before the wake-up datagram below. That datagram is empty, so recv returns 0,
        // which is no error, and only this flag makes Loop leave.
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(UNIT_ADDRESS);
        address.sin_port = htons(UNIT_PORT);
        ::sendto(fd, "", 0, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(fd);
        // Joined before m_fd is closed, so Loop cannot read from a descriptor that is gone.
        m_thread.join();
        ::close(m_fd);
    }
    // Hands out a copy, in order of arrival, so callers can go through it while Loop keeps
    // appending.
    std::vector<Packet> Controls() {
        std::lock_guard lock(m_mutex);
        std::vector<Packet> controls;
        for (const Packet& p : m_packets) {
            if (p.control) controls.push_back(p);
        }
        return controls;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_packets.clear();
    }

private:
    void Loop() {
        std::uint8_t buffer[2048];
        while (!m_stop) {
            const ssize_t size = ::recv(m_fd, buffer, sizeof buffer, 0);
            // Stamped before the lock is taken, so waiting for a concurrent Controls or Clear does
            // not count as latency.
            const std::int64_t now = NowNs();
            if (size < 0 || m_stop) break;
            // A 24-byte SetControl, or the baseline's datagram of the same shape.
            const bool control = size == 24 && buffer[10] == 3;
            std::lock_guard lock(m_mutex);
            // The gain byte is read only from a 24-byte packet; after a shorter one the buffer may
            // still hold bytes of an earlier datagram.
            m_packets.push_back({now, size == 24 ? buffer[17] : std::uint8_t{0}, control});
        }
    }

    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Packet> m_packets;
    std::thread m_thread;
};

// Sorts its own copy and leaves the caller's order alone. With an even count it takes the upper
// middle: of 100 values, the 51st smallest. An empty list gives 0.
std::int64_t Median(std::vector<std::int64_t> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Time from `start` being called on the UI thread to the next control packet.
std::vector<std::int64_t> Latencies(WireRecorder& wire, const std::function<void(int)>& start) {
    std::vector<std::int64_t> latencies;
    const int samples = Smoke() ? 10 : 100;
    for (int i = 0; i < samples; ++i) {
        wire.Clear();
        std::int64_t t0 = 0;
        // The clock starts inside the UI thread's call, so the hop from the driver thread to the
        // UI thread is not part of the figure.
        RunOnUiThread([&] {
            t0 = NowNs();
            start(i);
        });
        std::vector<WireRecorder::Packet> controls;
        // Gives up after 200 waits of 500 us, about 100 ms. The polling step does not blur the
        // result, since the arrival time comes from the recorder. A sample without a packet is
        // dropped, which leaves the returned list shorter.
        for (int wait = 0; wait < 200 && (controls = wire.Controls()).empty(); ++wait) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (!controls.empty()) latencies.push_back(controls.front().at - t0);
        // Past the commit pause, so that each change is the first after a quiet spell.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    return latencies;
}

// Runs on the driver thread while the main thread spins the event loop; whatever touches the view
// model or a timer is handed over with RunOnUiThread.
void Measure(KelmPanelViewModel& viewModel) {
    WireRecorder& wire = *new WireRecorder();  // lives to the end of the process
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in unit{};
    unit.sin_family = AF_INET;
    unit.sin_addr.s_addr = htonl(UNIT_ADDRESS);
    unit.sin_port = htons(UNIT_PORT);
    std::array<std::uint8_t, 24> datagram = StatusDatagram(0);
    // With its 24 bytes and a 3 here, the status datagram passes the recorder's test for a control
    // packet.
    datagram[10] = 3;
    const auto bare = Latencies(wire, [&](int) {
        ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&unit),
                 sizeof unit);
    });
    // Neighbouring samples are at least 34 points apart, so each call is a real change: i = 0, 1,
    // 2 give 10, 51, 12, and i = 6, 7 give 16, 50.
    const auto app =
        Latencies(wire, [&](int i) { viewModel.SetInputGainPercent(10 + (i % 2) * 40 + i % 7); });
    const double appMedian = Median(app) / 1000.0;
    const double bareMedian = Median(bare) / 1000.0;
    // An empty list has a median of 0, which would meet the limit, so the app must also have
    // delivered as many samples as the baseline.
    Report({"control.setter_to_wire_median", appMedian, bareMedian, "us", "<= 1000 us",
            appMedian <= 1000 && app.size() == bare.size(), 1});
    const double appMax = app.empty() ? 0 : *std::max_element(app.begin(), app.end()) / 1000.0;
    const double bareMax = bare.empty() ? 0 : *std::max_element(bare.begin(), bare.end()) / 1000.0;
    Report(
        {"control.setter_to_wire_worst", appMax, bareMax, "us", "<= 1000 us", appMax <= 1000, 1});

    // The drag: a new gain every 2 ms for 2 s, as a mouse drag on the dial delivers it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    wire.Clear();
    // Written on the UI thread and read here only after dragDone is seen, which is set after the
    // last write.
    double lastPercent = 0;
    std::atomic<bool> dragDone{false};
    RunOnUiThread([&] {
        auto* timer = new QTimer();
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(2);
        auto* step = new int(0);
        // The timer and step pointers are captured by value because the enclosing lambda has
        // returned by the first tick. The references are to locals of Measure, which waits for
        // dragDone before going on.
        QObject::connect(timer, &QTimer::timeout, [&, timer, step] {
            const int i = (*step)++;
            if (i >= 1000) {
                timer->stop();
                // Not a plain delete, since this code runs inside the timer's own signal.
                timer->deleteLater();
                delete step;
                dragDone = true;
                return;
            }
            // A sweep up and down with an odd end, so the last value is not a turning point.
            lastPercent =
                5 + (i % 400 < 200 ? i % 200 : 200 - i % 200) * 0.4 + (i == 999 ? 0.7 : 0);
            viewModel.SetInputGainPercent(lastPercent);
        });
        timer->start();
    });
    while (!dragDone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Leaves time for a last, delayed packet to arrive before the recording is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto controls = wire.Controls();
    std::int64_t minGap = INT64_MAX;
    for (std::size_t i = 1; i < controls.size(); ++i) {
        minGap = std::min(minGap, controls[i].at - controls[i - 1].at);
    }
    const double seconds = 2.0;
    const double count = static_cast<double>(controls.size());
    // Both ends of a 2 s window can hold a packet: 81 packets spaced 25 ms apart make 40.5 per
    // second. No packets at all is a failure.
    Report({"control.drag_packets_per_s", count / seconds, 1000.0 / 25, "/s", "<= 40 /s (25 ms)",
            count / seconds <= 40.5 && count > 0, 1});
    // Fewer than two packets have no gap; minGap is then still INT64_MAX, so 0 is reported and the
    // check fails.
    const double gapMs = controls.size() > 1 ? minGap / 1e6 : 0;
    Report({"control.drag_min_gap", gapMs, 25, "ms", ">= 25 ms", gapMs >= 25, 2});
    // Compared as gain bytes, because the wire carries the converted value and not the percentage.
    const bool lastSent =
        !controls.empty() && controls.back().gain == KelmPanelViewModel::PercentToGain(lastPercent);
    Report({"control.drag_last_value_sent", lastSent ? 1.0 : 0.0, 1, "", "1 (sent)", lastSent, 0});
    ::close(fd);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    LoopbackGraph graph;
    auto viewModel = graph.Open(UNIT_ADDRESS, UNIT_PORT);
    // Measure blocks and sleeps, so it needs a thread of its own: the main thread has to stay in
    // app.exec() to run what is posted to it.
    std::thread driver([&] {
        Measure(*viewModel);
        QuitUi();
    });
    app.exec();
    driver.join();
    return 0;
}
