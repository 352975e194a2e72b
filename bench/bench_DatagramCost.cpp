// What one status costs from its delivery to the event: heap allocations
// counted at malloc level on the receive thread and on the UI thread (with
// real panels open), for 1, 2 and 64 interleaved units. With --callgrind the
// program only sends a given number of statuses, slowly enough for valgrind,
// and collects instructions only while they and the bare loop's datagrams are
// handled (run it with --instr-atstart=no); bench/callgrind_figures.py reads
// the counts.
#include <QApplication>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/BareReceiver.h"
#include "support/Figure.h"
#include "support/LoopbackGraph.h"
#include "support/MallocCounter.h"
#include "support/PanelWall.h"
#include "support/ProcStats.h"
#include "support/UiThread.h"
#include "support/UnitSenders.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
// Without valgrind's headers there is nothing to switch.
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

using namespace KelmBench;

namespace {

constexpr int MAX_UNITS = 64;

std::atomic<std::int64_t> g_statuses{0};
std::atomic<std::int64_t> g_uiUpdates{0};
// UI-thread allocations between the first and the last handler of the view
// model's notification: the panel's own update, without the event loop, the
// device manager's timer and the painting that follows.
std::uint64_t g_panelUpdateAllocations = 0;  // UI thread only
std::uint64_t g_updateStart = 0;

void WaitFor(const std::function<std::int64_t()>& count, std::int64_t target) {
    for (int i = 0; i < 400 && count() < target; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Sends `total` statuses at a rate the UI thread keeps up with, so that every
// status is one update of its panel, and waits until all have been handled.
void Run(UnitSenders& senders, std::uint16_t port, std::int64_t total, double rate) {
    const std::int64_t statuses = g_statuses.load() + total;
    senders.Send(port, rate, total);
    WaitFor([] { return g_statuses.load(); }, statuses);
    RunOnUiThread([] {});
}

// A steady meter-only status: within one LED step (no LED changes) or swinging across them.
void MeasureAllocations(std::uint16_t port, int units, bool swing) {
    UnitSenders senders(units);
    senders.SetMeterSwing(swing);
    const std::string suffix = UnitsSuffix(units);
    // Each unit's first statuses, info text and first paints are not the steady
    // state, nor is its panel turning live: the device manager sees a unit
    // answering at its next one-second round, so the warm-up spans one.
    Run(senders, port, std::max<std::int64_t>(20 * units, 2600), 2000);
    const std::int64_t total = Smoke() ? 500 : 5000;
    const std::uint64_t receive0 = Allocations(ThreadRole::Receive);
    const std::uint64_t ui0 = Allocations(ThreadRole::Ui);
    const std::int64_t statuses0 = g_statuses.load();
    const std::int64_t updates0 = g_uiUpdates.load();
    std::uint64_t panel0 = 0;
    RunOnUiThread([&] { panel0 = g_panelUpdateAllocations; });
    Run(senders, port, total, 2000);
    std::uint64_t panel = 0;
    RunOnUiThread([&] { panel = g_panelUpdateAllocations - panel0; });
    const double statuses = static_cast<double>(g_statuses.load() - statuses0);
    const double updates = static_cast<double>(g_uiUpdates.load() - updates0);
    const double receive = (Allocations(ThreadRole::Receive) - receive0) / statuses;
    const double ui = updates > 0 ? (Allocations(ThreadRole::Ui) - ui0) / updates : 0;
    if (!swing) {
        Report({"cost.allocations_receive_thread" + suffix, receive, 0, "/status", "0",
                receive < 0.01, 2});
    }
    Report({std::string(swing ? "cost.allocations_ui_thread_meter_leds_change"
                              : "cost.allocations_ui_thread_meter_no_led_change") +
                suffix,
            ui, 0, "/update", "0", ui < 0.01, 2});
    const double inPanel = updates > 0 ? panel / updates : 0;
    Report({std::string(swing ? "cost.allocations_panel_update_meter_leds_change"
                              : "cost.allocations_panel_update_meter_no_led_change") +
                suffix,
            inPanel, 0, "/update", "0", inPanel < 0.01, 2});
}

void MeasureAllocations(std::uint16_t port) {
    for (int units : {1, 2, MAX_UNITS}) {
        MeasureAllocations(port, units, false);
        MeasureAllocations(port, units, true);
    }
}

// Under callgrind: a run of `total` statuses, to the application and to the bare loop.
void RunForCallgrind(std::uint16_t port, int units, std::int64_t total) {
    BareReceiver bare;
    UnitSenders senders(units);
    // The update itself, not the painting of LEDs (bench_PanelLoad has that).
    senders.SetMeterSwing(false);
    Run(senders, port, 20 * units, 150);
    senders.Send(bare.Port(), 150, 20);
    WaitFor([&bare] { return bare.Received(); }, 20);
    RunOnUiThread([] {});
    const std::int64_t statuses0 = g_statuses.load();
    const std::int64_t updates0 = g_uiUpdates.load();
    const std::int64_t bare0 = bare.Received();
    // Every thread's instructions from here to the stop belong to the
    // measured datagrams: start-up, warm-up and teardown count nothing.
    CALLGRIND_START_INSTRUMENTATION;
    Run(senders, port, total, 150);
    senders.Send(bare.Port(), 150, total);
    WaitFor([&bare] { return bare.Received(); }, bare0 + total);
    RunOnUiThread([] {});
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf("callgrind statuses %lld updates %lld bare %lld\n",
                static_cast<long long>(g_statuses.load() - statuses0),
                static_cast<long long>(g_uiUpdates.load() - updates0),
                static_cast<long long>(bare.Received() - bare0));
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool callgrind = argc > 1 && std::strcmp(argv[1], "--callgrind") == 0;
    const int callgrindUnits = callgrind && argc > 2 ? std::atoi(argv[2]) : 1;
    const std::int64_t callgrindTotal = callgrind && argc > 3 ? std::atoll(argv[3]) : 500;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetThreadRole(ThreadRole::Ui);
    LoopbackGraph graph;
    PanelWall wall;
    const int open = callgrind ? callgrindUnits : MAX_UNITS;
    std::vector<std::shared_ptr<KelmControl::ViewModels::IKelmPanelViewModel>> viewModels;
    for (int i = 0; i < open; ++i) {
        auto viewModel = graph.Open(UnitSenders::Address(i), UNIT_PORT);
        viewModel->PropertyChanged().Subscribe(
            [](void*, const KelmControl::Platform::PropertyChangedArgs&) {
                ++g_uiUpdates;
                g_updateStart = Allocations(ThreadRole::Ui);
            });
        wall.Add(viewModel);
        viewModels.push_back(viewModel);
    }
    wall.Show();
    // After the panels' own handlers, which they subscribe when shown.
    for (const auto& viewModel : viewModels) {
        viewModel->PropertyChanged().Subscribe(
            [](void*, const KelmControl::Platform::PropertyChangedArgs&) {
                g_panelUpdateAllocations += Allocations(ThreadRole::Ui) - g_updateStart;
            });
    }
    for (const auto& device : graph.Devices()) {
        device->OnStatusChanged().Subscribe([](void*, const KelmControl::Model::StatusChange&) {
            // Liveness changes raise it on the UI thread too; that one keeps its role.
            if (CurrentThreadRole() == ThreadRole::Other) SetThreadRole(ThreadRole::Receive);
            ++g_statuses;
        });
    }
    std::thread driver([&] {
        if (callgrind) {
            RunForCallgrind(graph.Port(), callgrindUnits, callgrindTotal);
        } else {
            MeasureAllocations(graph.Port());
        }
        QuitUi();
    });
    app.exec();
    driver.join();
    return 0;
}
