// 64 units, each reporting 50 statuses a second with a moving meter, for 10 s,
// on the application's main page on a private Xvfb: with 16 and with 64
// panels open, against the same run with the units listed and no panel open.
// The memory a panel costs is also measured offscreen, in a second process,
// as the baseline of what it costs on an X display.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "support/Figure.h"
#include "support/LatenessProbe.h"
#include "support/LoopbackGraph.h"
#include "support/MainPageRig.h"
#include "support/MallocCounter.h"
#include "support/PanelWall.h"
#include "support/ProcStats.h"
#include "support/UiThread.h"
#include "support/UnitSenders.h"
#include "support/XvfbDisplay.h"

using namespace KelmBench;

namespace {

constexpr int UNITS = 64;
constexpr int FEW_PANELS = 16;
constexpr double RATE_PER_UNIT = 50;
constexpr const char* OFFSCREEN_MEMORY = "--memory-offscreen";

// Atomic because the status handlers count on a different thread from the driver that reads it.
std::atomic<std::int64_t> g_statuses{0};

struct Load {
    double cpuShare = 0;  // of one core, in percent
    double paintsPerSecond = 0;
    double worstLatenessMs = 0;
    double allocationsPerStatus = 0;
    double residentMb = 0;
};

Load RunLoad(std::uint16_t port, pid_t uiTid, PaintCounter& paints, LatenessProbe& probe,
             double seconds) {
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

// What a panel costs offscreen: this program again, on the offscreen platform.
double OffscreenMemoryPerPanel(const char* self) {
    const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") + self + "' " +
                                OFFSCREEN_MEMORY + " 2>/dev/null";
    FILE* child = ::popen(command.c_str(), "r");
    if (!child) return -1;
    double perPanel = -1;
    if (std::fscanf(child, "memory_per_panel %lf", &perPanel) != 1) perPanel = -1;
    ::pclose(child);
    return perPanel;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool offscreenMemory = argc > 1 && std::strcmp(argv[1], OFFSCREEN_MEMORY) == 0;
    const double offscreenPerPanel = offscreenMemory ? 0 : OffscreenMemoryPerPanel(argv[0]);
    std::unique_ptr<XvfbDisplay> display;
    if (!offscreenMemory) display = std::make_unique<XvfbDisplay>();
    QApplication app(argc, argv);
    SetThreadRole(ThreadRole::Ui);
    LoopbackGraph graph;
    MainPageRig page(graph);
    page.Show();
    std::vector<std::shared_ptr<KelmControl::ViewModels::IKelmPanelViewModel>> viewModels;
    for (int i = 0; i < UNITS; ++i) {
        viewModels.push_back(graph.Open(UnitSenders::Address(i), UNIT_PORT));
        page.Listed(viewModels.back());
    }
    for (const auto& device : graph.Devices()) {
        device->OnStatusChanged().Subscribe(
            [](void*, const KelmControl::Model::StatusChange&) { ++g_statuses; });
    }
    const auto open = [&](int from, int to) {
        for (int i = from; i < to; ++i) page.Tick(viewModels[i]->Id());
    };
    PaintCounter paints;
    LatenessProbe probe;
    // --panels N: only open N panels and settle, for a heap profiler (valgrind --tool=massif).
    if (argc > 2 && std::string(argv[1]) == "--panels") {
        open(0, std::min<int>(UNITS, std::atoi(argv[2])));
        QTimer::singleShot(1500, &app, &QCoreApplication::quit);
        app.exec();
        return 0;
    }
    const pid_t uiTid = CurrentTid();
    const double seconds = offscreenMemory ? 2 : Smoke() ? 1.5 : 10;
    std::thread driver([&] {
        const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
        const Load none = RunLoad(graph.Port(), uiTid, paints, probe, seconds);
        Load few;
        if (!offscreenMemory) {
            RunOnUiThread([&] { open(0, FEW_PANELS); });
            settle();
            few = RunLoad(graph.Port(), uiTid, paints, probe, seconds);
        }
        RunOnUiThread([&] { open(offscreenMemory ? 0 : FEW_PANELS, UNITS); });
        settle();
        const Load all = RunLoad(graph.Port(), uiTid, paints, probe, seconds);
        const double perPanel = (all.residentMb - none.residentMb) / UNITS;
        if (offscreenMemory) {
            std::printf("memory_per_panel %.4f\n", perPanel);
            QuitUi();
            return;
        }
        Report({"ui.cpu_share_16panels", few.cpuShare, none.cpuShare, "% core", "report", true,
                2});
        Report({"ui.cpu_share_64panels", all.cpuShare, none.cpuShare, "% core", "<= 2 %",
                all.cpuShare <= 2, 2});
        Report({"ui.paints_per_s_64panels", all.paintsPerSecond, none.paintsPerSecond, "/s",
                "report", true, 0});
        Report({"ui.worst_lateness_64panels", all.worstLatenessMs, none.worstLatenessMs, "ms",
                "< 16 ms", all.worstLatenessMs < 16, 2});
        Report({"ui.allocations_per_status_64panels", all.allocationsPerStatus,
                none.allocationsPerStatus, "/status", "0 (meter only)",
                all.allocationsPerStatus < 0.01, 1});
        Report({"ui.resident_64panels", all.residentMb, none.residentMb, "MB", "report", true, 1});
        // The baseline: the same panels on the offscreen platform.
        Report({"ui.memory_per_panel", perPanel, offscreenPerPanel, "MB", "<= 0.5 MB",
                perPanel <= 0.5, 2});
        QuitUi();
    });
    app.exec();
    driver.join();
    return 0;
}
