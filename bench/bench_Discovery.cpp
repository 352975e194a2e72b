// Discovery at scale, inside a network lab whose other hosts run many
// simulated units (bench/discovery.sh): from showing the real main page
// (offscreen) until the device list holds them all, the resident memory then
// and the event loop's worst lateness while they arrive (from the first unit
// listed, so the page's own first paint is left out), split into what the
// UI thread ran and what it waited for a CPU in that worst gap (schedstat),
// so the page's own work shows apart from the machine's load.
// Usage: bench_Discovery UNITS TIMEOUT_S embedded|daemon
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "App/CompositionRoot.h"
#include "Common/Settings.h"
#include "MainPage/MainPage.h"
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

namespace {

// Time the UI thread ran and time it waited, ready, for a CPU (ns).
struct SchedTimes {
    std::int64_t runNs = 0;
    std::int64_t waitNs = 0;
};

SchedTimes ReadSchedTimes(pid_t tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(tid));
    SchedTimes times;
    if (FILE* in = std::fopen(path, "r")) {
        long long run = 0, wait = 0;
        if (std::fscanf(in, "%lld %lld", &run, &wait) == 2) times = {run, wait};
        std::fclose(in);
    }
    return times;
}

// A 5 ms precise timer: the longest gap between two ticks, with the UI
// thread's run and run-queue wait times inside that gap.
class GapProbe {
public:
    GapProbe() : m_tid(CurrentTid()) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start();
    }
    void Reset() {
        m_worstGapNs = m_worstRunNs = m_worstWaitNs = 0;
        m_lastAt = NowNs();
        m_last = ReadSchedTimes(m_tid);
    }
    double WorstGapMs() const { return m_worstGapNs / 1e6; }
    double RunInWorstMs() const { return m_worstRunNs / 1e6; }
    double WaitInWorstMs() const { return m_worstWaitNs / 1e6; }
    double WorstRunMs() const { return m_maxRunNs / 1e6; }
    std::int64_t WorstRunAt() const { return m_maxRunAt; }

private:
    void Tick() {
        const std::int64_t now = NowNs();
        const SchedTimes times = ReadSchedTimes(m_tid);
        if (m_lastAt != 0 && now - m_lastAt > m_worstGapNs) {
            m_worstGapNs = now - m_lastAt;
            m_worstRunNs = times.runNs - m_last.runNs;
            m_worstWaitNs = times.waitNs - m_last.waitNs;
        }
        if (times.runNs - m_last.runNs > m_maxRunNs) {
            m_maxRunNs = times.runNs - m_last.runNs;
            m_maxRunAt = now;
        }
        m_lastAt = now;
        m_last = times;
    }

public:
    void ResetRun() { m_maxRunNs = 0; }

private:
    QTimer m_timer;
    pid_t m_tid;
    std::int64_t m_lastAt = 0;
    SchedTimes m_last;
    std::int64_t m_worstGapNs = 0, m_worstRunNs = 0, m_worstWaitNs = 0, m_maxRunNs = 0,
                 m_maxRunAt = 0;
};

}  // namespace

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
    GapProbe gaps;
    double idleRunMs = 0;
    double showWorstMs = 0;
    double showRunMs = 0;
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
        // The page's first paint (its start-up) comes before any unit can be
        // listed; the lateness from then on is what the arrivals cost.
        if (listed == 0 && count > 0) {
            showWorstMs = probe.WorstLatenessMs();
            showRunMs = gaps.WorstRunMs();
            probe.Reset();
            gaps.Reset();
            gaps.ResetRun();
        }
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
    QTimer::singleShot(200, [&] {
        probe.Reset();
        gaps.Reset();
        gaps.ResetRun();
    });
    QTimer::singleShot(1200, [&] {
        idleLatenessMs = probe.WorstLatenessMs();
        idleRunMs = gaps.WorstRunMs();
        page = new MainPage(CompositionRoot::PageParts(viewModel));
        page->resize(1280, 800);
        idleResidentKb = ResidentKb();
        probe.Reset();
        gaps.Reset();
        gaps.ResetRun();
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
    // The most the UI thread ran between two ticks of a 5 ms timer: the page's
    // own longest stretch of work, whatever the machine's load.
    Report({"discovery.worst_ui_run_between_ticks" + tag, gaps.WorstRunMs(), idleRunMs, "ms",
            "< 16 ms", gaps.WorstRunMs() < 16, 2});
    std::fprintf(stderr,
                 "bench: from showing the page to the first unit listed: worst lateness %.1f ms, "
                 "longest UI run between ticks %.1f ms (the first paint)\n",
                 showWorstMs, showRunMs);
    std::fprintf(stderr,
                 "bench: worst gap between 5 ms ticks %.1f ms: the UI thread ran %.1f ms of it "
                 "and waited %.1f ms for a CPU; the longest run ended %.3f s after showing\n",
                 gaps.WorstGapMs(), gaps.RunInWorstMs(), gaps.WaitInWorstMs(),
                 (gaps.WorstRunAt() - t0) / 1e9);
    Report({"discovery.removed_while_listing" + tag, static_cast<double>(removed.load()), 0,
            "units", "0", removed.load() == 0, 0});
    std::fprintf(stderr, "bench: monitor added %d, removed %d, list holds %d\n", added.load(),
                 removed.load(), listed);
    page->hide();  // deactivates the view model
    delete page;
    return 0;
}
