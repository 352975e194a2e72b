// Statuses over loopback as fast as they can be taken without loss, through
// the real transport, manager, connections and the panel view model's relay,
// against a bare recvmmsg loop fed by the same senders in the same run.
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "support/BareReceiver.h"
#include "support/Figure.h"
#include "support/LoopbackGraph.h"
#include "support/ProcStats.h"
#include "support/UiThread.h"
#include "support/UnitSenders.h"

using namespace KelmBench;

namespace {

constexpr int MAX_UNITS = 64;
constexpr double CPU_RATE = 20000;  // per second, where CPU per datagram is measured

std::atomic<std::int64_t> g_appReceived{0};
std::atomic<int> g_receiveTid{0};

// Where a trial's datagrams go and how many came out the other end.
struct Target {
    std::uint16_t port;
    std::function<std::int64_t()> received;
};

// Waits until the count stops moving; the total it reached.
std::int64_t Drain(const Target& target) {
    std::int64_t last = -1;
    std::int64_t now = target.received();
    for (int quiet = 0; quiet < 3;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        last = now;
        now = target.received();
        quiet = now == last ? quiet + 1 : 0;
    }
    return now;
}

// Rate achieved when nothing was lost, 0 when something was.
double Trial(UnitSenders& senders, const Target& target, double rate) {
    const std::int64_t total =
        std::max<std::int64_t>(Smoke() ? 4000 : 10000, static_cast<std::int64_t>(rate * 0.2));
    for (int attempt = 0; attempt < (Smoke() ? 2 : 3); ++attempt) {
        const std::int64_t before = target.received();
        const double achieved = senders.Send(target.port, rate, total);
        // Whatever the UI thread still has to do from the relay, before the next try.
        RunOnUiThread([] {});
        if (Drain(target) - before == total) return achieved;
    }
    return 0;
}

// The highest rate each target took without loss, trying both at every step
// of one ladder of rates so that both see the same machine. A step counts as
// passed if one of its tries lost nothing (the machine is shared: a try can
// lose to another program's burst); a target is done after two failed steps.
std::pair<double, double> ZeroLossRates(UnitSenders& senders, const Target& bare,
                                        const Target& app) {
    double best[2] = {0, 0};
    int failures[2] = {0, 0};
    const Target* targets[2] = {&bare, &app};
    const double last = Smoke() ? 200000 : 1.6e6;
    for (double rate = 25000; rate <= last && (failures[0] < 2 || failures[1] < 2);
         rate *= 1.41421356) {
        for (int t = 0; t < 2; ++t) {
            if (failures[t] >= 2) continue;
            const double achieved = Trial(senders, *targets[t], rate);
            if (achieved > 0) {
                best[t] = std::max(best[t], achieved);
                failures[t] = 0;
            } else {
                ++failures[t];
            }
        }
    }
    return {best[0], best[1]};
}

// Delivered per second while the senders go as fast as they can: what a
// receiver keeps up with when losing is allowed, less at the mercy of one
// scheduling hiccup than the zero-loss rate.
double SaturationRate(UnitSenders& senders, const Target& target) {
    const std::int64_t total = Smoke() ? 50000 : 300000;
    const std::int64_t before = target.received();
    const std::int64_t t0 = NowNs();
    senders.Send(target.port, 0, total);
    const double seconds = (NowNs() - t0) / 1e9;
    RunOnUiThread([] {});
    return (Drain(target) - before) / seconds;
}

// CPU nanoseconds per datagram of the given threads at a steady rate.
struct CpuCost {
    double receive = 0;
    double withUi = 0;
};

CpuCost CpuPerDatagram(UnitSenders& senders, const Target& target,
                       const std::function<std::int64_t()>& receiveCpu,
                       const std::function<std::int64_t()>& uiCpu) {
    const std::int64_t total = static_cast<std::int64_t>(CPU_RATE * (Smoke() ? 0.2 : 1.5));
    const std::int64_t count0 = target.received();
    const std::int64_t receive0 = receiveCpu();
    const std::int64_t ui0 = uiCpu();
    senders.Send(target.port, CPU_RATE, total);
    RunOnUiThread([] {});
    const std::int64_t delivered = Drain(target) - count0;
    CpuCost cost;
    if (delivered <= 0) return cost;
    const double receive = static_cast<double>(receiveCpu() - receive0);
    cost.receive = receive / delivered;
    cost.withUi = (receive + static_cast<double>(uiCpu() - ui0)) / delivered;
    return cost;
}

void Measure(LoopbackGraph& graph, pid_t uiTid) {
    BareReceiver bare;
    const Target bareTarget{bare.Port(), [&bare] { return bare.Received(); }};
    const Target appTarget{graph.Port(), [] { return g_appReceived.load(); }};
    for (int units : {1, 2, MAX_UNITS}) {
        UnitSenders senders(units);
        const std::string suffix = UnitsSuffix(units);
        // Warm up: each unit's first statuses take the connections' first-time paths.
        senders.Send(appTarget.port, 20000, 2000);
        Drain(appTarget);

        const auto [bareRate, appRate] = ZeroLossRates(senders, bareTarget, appTarget);
        Report({"receive.zero_loss_rate" + suffix, appRate / 1000, bareRate / 1000, "k/s",
                ">= 0.90x", Ratio(appRate, bareRate) >= 0.9, 1});
        const double bareFlood = SaturationRate(senders, bareTarget);
        const double appFlood = SaturationRate(senders, appTarget);
        Report({"receive.saturation_rate" + suffix, appFlood / 1000, bareFlood / 1000, "k/s",
                ">= 0.90x", Ratio(appFlood, bareFlood) >= 0.9, 1});

        const CpuCost bareCost = CpuPerDatagram(
            senders, bareTarget, [&bare] { return bare.CpuNs(); }, [] { return 0; });
        const CpuCost appCost = CpuPerDatagram(
            senders, appTarget, [] { return ThreadCpuNs(g_receiveTid.load()); },
            [uiTid] { return ThreadCpuNs(uiTid); });
        Report({"receive.cpu_per_datagram" + suffix, appCost.receive / 1000,
                bareCost.receive / 1000, "us", "<= 1.50x",
                Ratio(appCost.receive, bareCost.receive) <= 1.5, 2});
        Report({"receive.cpu_per_datagram_with_ui" + suffix, appCost.withUi / 1000,
                bareCost.receive / 1000, "us", "<= 1.50x",
                Ratio(appCost.withUi, bareCost.receive) <= 1.5, 2});
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    LoopbackGraph graph;
    for (int i = 0; i < MAX_UNITS; ++i) {
        auto viewModel = graph.Open(UnitSenders::Address(i), UNIT_PORT);
        // Kept for the whole run: the relay is part of the path measured.
        static std::vector<std::shared_ptr<void>> keep;
        keep.push_back(viewModel);
    }
    for (const auto& device : graph.Devices()) {
        device->OnStatusChanged().Subscribe([](void*, const KelmControl::Model::StatusChange&) {
            if (g_receiveTid.load(std::memory_order_relaxed) == 0) g_receiveTid = CurrentTid();
            g_appReceived.fetch_add(1, std::memory_order_relaxed);
        });
    }
    const pid_t uiTid = CurrentTid();
    std::thread driver([&] {
        Measure(graph, uiTid);
        QuitUi();
    });
    app.exec();
    driver.join();
    return 0;
}
