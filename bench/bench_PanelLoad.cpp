// 64 units, each reporting 50 statuses a second with a moving meter, for 10 s:
// with 64 real panels open on a private Xvfb against the same run with none open.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <string>
#include <thread>

#include "support/Figure.h"
#include "support/LatenessProbe.h"
#include "support/LoopbackGraph.h"
#include "support/MallocCounter.h"
#include "support/PanelWall.h"
#include "support/ProcStats.h"
#include "support/UiThread.h"
#include "support/UnitSenders.h"
#include "support/XvfbDisplay.h"

using namespace KelmBench;

namespace {

constexpr int UNITS = 64;
constexpr double RATE_PER_UNIT = 50;

std::atomic<std::int64_t> g_statuses{0};

struct Load {
    double cpuShare = 0;  // of one core, in percent
    double paintsPerSecond = 0;
    double worstLatenessMs = 0;
    double allocationsPerStatus = 0;
    double residentMb = 0;
};

Load RunLoad(std::uint16_t port, pid_t uiTid, PaintCounter& paints, LatenessProbe& probe) {
    const double seconds = Smoke() ? 1.5 : 10;
    UnitSenders senders(UNITS);
    // Every panel's first status and first paints are not the steady state.
    senders.SendSteady(port, RATE_PER_UNIT, 0.5);
    RunOnUiThread([] {});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::int64_t paints0 = 0;
    std::uint64_t allocations0 = 0;
    RunOnUiThread([&] {
        probe.Reset();
        paints0 = paints.Paints();
        allocations0 = Allocations(ThreadRole::Ui);
    });
    const std::int64_t statuses0 = g_statuses.load();
    const std::int64_t cpu0 = ThreadCpuNs(uiTid);
    const std::int64_t t0 = NowNs();
    senders.SendSteady(port, RATE_PER_UNIT, seconds);
    RunOnUiThread([] {});
    const double elapsed = (NowNs() - t0) / 1e9;
    Load load;
    load.cpuShare = 100.0 * (ThreadCpuNs(uiTid) - cpu0) / 1e9 / elapsed;
    RunOnUiThread([&] {
        load.paintsPerSecond = (paints.Paints() - paints0) / elapsed;
        load.worstLatenessMs = probe.WorstLatenessMs();
        const double statuses = static_cast<double>(g_statuses.load() - statuses0);
        load.allocationsPerStatus =
            statuses > 0 ? (Allocations(ThreadRole::Ui) - allocations0) / statuses : 0;
    });
    load.residentMb = ResidentKb() / 1024.0;
    return load;
}

}  // namespace

int main(int argc, char* argv[]) {
    const XvfbDisplay display;
    QApplication app(argc, argv);
    SetThreadRole(ThreadRole::Ui);
    LoopbackGraph graph;
    std::vector<std::shared_ptr<KelmControl::ViewModels::IKelmPanelViewModel>> viewModels;
    for (int i = 0; i < UNITS; ++i)
        viewModels.push_back(graph.Open(UnitSenders::Address(i), UNIT_PORT));
    for (const auto& device : graph.Devices()) {
        device->OnStatusChanged().Subscribe([](void*, const KelmControl::Model::StatusChange&) { ++g_statuses; });
    }
    PaintCounter paints;
    LatenessProbe probe;
    PanelWall wall;
    // The empty window is on screen in both runs: its backing store is not a panel's.
    wall.Show();
    // --panels N: only open N panels and settle, for a heap profiler (valgrind --tool=massif).
    if (argc > 2 && std::string(argv[1]) == "--panels") {
        const int count = std::min<int>(UNITS, std::atoi(argv[2]));
        for (int i = 0; i < count; ++i) wall.Add(viewModels[i]);
        QTimer::singleShot(1500, &app, &QCoreApplication::quit);
        app.exec();
        return 0;
    }
    const pid_t uiTid = CurrentTid();
    std::thread driver([&] {
        const Load none = RunLoad(graph.Port(), uiTid, paints, probe);
        RunOnUiThread([&] {
            for (const auto& viewModel : viewModels) wall.Add(viewModel);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const Load panels = RunLoad(graph.Port(), uiTid, paints, probe);
        Report({"ui.cpu_share_64panels", panels.cpuShare, none.cpuShare, "% core", "<= 2 %",
                panels.cpuShare <= 2, 2});
        Report({"ui.paints_per_s_64panels", panels.paintsPerSecond, none.paintsPerSecond, "/s",
                "report", true, 0});
        Report({"ui.worst_lateness_64panels", panels.worstLatenessMs, none.worstLatenessMs, "ms",
                "< 16 ms", panels.worstLatenessMs < 16, 2});
        Report({"ui.allocations_per_status_64panels", panels.allocationsPerStatus,
                none.allocationsPerStatus, "/status", "0 (meter only)",
                panels.allocationsPerStatus < 0.01, 1});
        Report(
            {"ui.resident_64panels", panels.residentMb, none.residentMb, "MB", "report", true, 1});
        const double perPanel = (panels.residentMb - none.residentMb) / UNITS;
        Report({"ui.memory_per_panel", perPanel, 0.5, "MB", "<= 0.5 MB", perPanel <= 0.5, 2});
        QuitUi();
    });
    app.exec();
    driver.join();
    return 0;
}
