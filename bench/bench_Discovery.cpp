// Discovery at scale, inside a network lab whose other hosts run many
// simulated units (bench/discovery.sh): from showing the real main page
// (offscreen) until the device list holds them all, the resident memory then
// and the event loop's worst lateness while they arrive.
// Usage: bench_Discovery UNITS TIMEOUT_S embedded|daemon
#include <QApplication>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Common/CompositionRoot.h"
#include "Common/Settings.h"
#include "MainPage.h"
#include "MainViewModelImpl/MainViewModel.h"
#include "ModelImpl/DeviceManager.h"
#include "ModelImpl/EnumDiscovery.h"
#include "ModelImpl/KelmDevice.h"
#include "ModelImpl/NetworkMonitor.h"
#include "ModelImpl/UdpBridgeCommunicator.h"
#include "Platform/DnssdBackendChoice.h"
#include "support/Figure.h"
#include "support/LatenessProbe.h"
#include "support/LoopbackGraph.h"
#include "support/ProcStats.h"

using namespace KelmBench;
using namespace KelmControl;

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s UNITS TIMEOUT_S embedded|daemon\n", argv[0]);
        return 2;
    }
    const int units = std::atoi(argv[1]);
    const double timeoutS = std::atof(argv[2]);
    const std::string backend = argv[3];
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UseMemorySettings();
    Platform::SetDnssdBackend(backend == "daemon" ? Platform::DnssdBackend::Daemon
                                                  : Platform::DnssdBackend::Embedded);

    ModelImpl::UdpBridgeCommunicator communicator;
    ModelImpl::EnumDiscovery discovery;
    ModelImpl::NetworkMonitor monitor(discovery, [](const Model::DeviceDiscoveryInformation& info) {
        return ModelImpl::KelmDevice::IsKelmDevice(info);
    });
    ModelImpl::DeviceManager manager(monitor, communicator);
    MainViewModelImpl::MainViewModel viewModel(
        monitor, manager, [](QString, QString) -> QCoro::Task<ViewModels::PanelViewModelPtr> {
            co_return ViewModels::PanelViewModelPtr{};
        });

    // When the monitor took its last new unit (on a DNS-SD thread).
    std::atomic<std::int64_t> lastAdded{0};
    std::atomic<int> added{0};
    monitor.OnDeviceAdded().Subscribe([&](void*, const Model::DeviceInfoPtr&) {
        lastAdded = NowNs();
        ++added;
    });

    // Units dropped again while the others still arrive (aged out by a refresh).
    std::atomic<int> removed{0};
    monitor.OnDeviceRemoved().Subscribe([&](void*, const QString&) { ++removed; });

    LatenessProbe probe;
    MainPage* page = nullptr;
    std::int64_t idleResidentKb = 0;
    double idleLatenessMs = 0;
    std::int64_t t0 = 0;
    std::int64_t allListedAt = 0;
    std::int64_t lastGrowthAt = 0;
    std::int64_t lastTraceAt = 0;
    int listed = 0;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const int count = viewModel.ItemList().Count();
        const std::int64_t now = NowNs();
        if (count > listed) lastGrowthAt = now;
        listed = count;
        // A trace on standard error: how the list fills between the refreshes.
        if (now - lastTraceAt >= 2'500'000'000) {
            lastTraceAt = now;
            std::fprintf(stderr, "bench: %5.1f s: %d listed, %d removed\n", (now - t0) / 1e9, count,
                         removed.load());
        }
        if (listed >= units && allListedAt == 0) allListedAt = now;
        const bool timedOut = (now - t0) / 1e9 > timeoutS;
        // A second beyond the last unit, so a late stall still counts.
        if ((allListedAt != 0 && now - allListedAt > 1'000'000'000) || timedOut) app.quit();
    });

    // An idle second first, past the event loop's own start: the lateness and
    // memory of the page with nothing to list.
    QTimer::singleShot(200, [&] { probe.Reset(); });
    QTimer::singleShot(1200, [&] {
        idleLatenessMs = probe.WorstLatenessMs();
        page = new MainPage(viewModel, &Common::CompositionRoot::CreateDevicePanelView);
        page->resize(1280, 800);
        idleResidentKb = ResidentKb();
        probe.Reset();
        t0 = NowNs();
        page->show();  // activates the view model: transport, timer and discovery start
        poll.start();
    });
    probe.Reset();
    app.exec();

    const double worstMs = probe.WorstLatenessMs();
    const double residentMb = ResidentKb() / 1024.0;
    // Short of all: when the list last grew.
    const double allS = ((allListedAt ? allListedAt : lastGrowthAt) - t0) / 1e9;
    const double lastS = lastAdded ? (lastAdded - t0) / 1e9 : 0;
    const std::string tag = UnitsSuffix(units) + "." + backend;
    Report({"discovery.listed" + tag, static_cast<double>(listed), static_cast<double>(units),
            "units", "all", listed >= units, 0});
    Report({std::string(allListedAt ? "discovery.time_to_all_listed"
                                    : "discovery.time_to_last_listed") +
                tag,
            allS, lastS, "s", "<= last report + 1 s", allListedAt != 0 && allS - lastS <= 1.0, 2});
    Report({"discovery.resident_all_listed" + tag, residentMb, idleResidentKb / 1024.0, "MB",
            "< 100 MB", residentMb < 100, 1});
    Report({"discovery.worst_lateness_arrival" + tag, worstMs, idleLatenessMs, "ms", "< 16 ms",
            worstMs < 16, 2});
    Report({"discovery.removed_while_listing" + tag, static_cast<double>(removed.load()), 0,
            "units", "0", removed.load() == 0, 0});
    std::fprintf(stderr, "bench: monitor added %d, removed %d, list holds %d\n", added.load(),
                 removed.load(), listed);
    page->hide();  // deactivates the view model
    delete page;
    return 0;
}
