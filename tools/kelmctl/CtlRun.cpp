#include "CtlRun.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <chrono>

#include "CtlApiServe.h"
#include "CtlChange.h"
#include "CtlOutput.h"
#include "Platform/DisplayText.h"
#include "CtlPresets.h"
#include "CtlUnits.h"
#include "InterruptSignal.h"
#include "OscServe.h"
#include "Platform/Clock.h"
#include "Platform/DnssdBackendChoice.h"
#include "Services/StatusWait.h"
#include "Services/UnitDirectory.h"
#include "Services/UnitRegistry.h"
#include "Services/UnitSnapshot.h"
#include "Services/UnitWatcher.h"

namespace KelmControl::Tools {

namespace {

using namespace std::chrono_literals;
using Services::Engine;
using Services::UnitSnapshot;
using ECommand = CtlOptions::ECommand;

const Services::ChangeSource KELMCTL{Services::ChangeSource::EKind::Kelmctl, {}, {}};
// How long list and show give a unit to tell its firmware once it answers.
constexpr std::chrono::milliseconds INFO_GRACE{2000};

// Waits for a status and then, briefly, for the firmware text.
QCoro::Task<bool> WaitForState(std::shared_ptr<Model::IKelmDevice> unit,
                               std::chrono::milliseconds timeout) {
    if (!co_await Services::WaitForStatus(unit, timeout)) co_return false;
    const Model::IKelmDevice* device = unit.get();
    co_await Services::WaitForUnit(
        unit, [device] { return device->FirmwareVersion() != QLatin1String("Unknown"); },
        INFO_GRACE);
    co_return true;
}

QCoro::Task<int> List(const CtlOptions& options, Engine& engine) {
    const UnitSearch search =
        co_await FindUnits(options, engine, {}, true, Ms(options.WaitSeconds));
    if (search.Exit != 0) co_return search.Exit;
    QList<std::shared_ptr<Model::IKelmDevice>> units;
    for (const auto& found : search.Found) {
        if (auto unit =
                co_await engine.Registry().Acquire(found.Info->InstanceName(), found.Info->Id(), KELMCTL)) {
            units << unit;
        }
    }
    // All at once: each unit answers within its own time.
    QElapsedTimer elapsed;
    elapsed.start();
    for (const auto& unit : units) {
        const auto left = Ms(options.TimeoutSeconds).count() - elapsed.elapsed();
        co_await WaitForState(unit, std::chrono::milliseconds(std::max<qint64>(left, 0)));
    }
    QList<UnitSnapshot> snapshots;
    for (const auto& unit : units) {
        UnitSnapshot s = UnitSnapshot::Of(*unit);
        s.Alive = s.Alive && s.StatusValid;
        snapshots << s;
    }
    if (options.Json) {
        QJsonArray array;
        for (const auto& s : snapshots) array.append(CtlOutput::ListEntry(s));
        CtlOutput::OutJson(array);
    } else {
        CtlOutput::Out(CtlOutput::ListTable(snapshots));
    }
    if (!search.Missing.isEmpty()) co_return ReportMissing(search, engine);
    if (!search.DiscoveryProblem.isEmpty()) {
        co_return CtlOutput::Fail(EXIT_NETWORK, QStringLiteral("discovery does not work: ") +
                                                    search.DiscoveryProblem);
    }
    co_return EXIT_DONE;
}

QCoro::Task<int> Show(const CtlOptions& options, Engine& engine) {
    const UnitSearch search =
        co_await FindUnits(options, engine, options.Units, false, Ms(options.WaitSeconds));
    if (search.Exit != 0) co_return search.Exit;
    if (!search.Missing.isEmpty()) co_return ReportMissing(search, engine);
    const auto& info = search.Found.front().Info;
    const auto unit = co_await engine.Registry().Acquire(info->InstanceName(), info->Id(), KELMCTL);
    if (!unit) {
        co_return CtlOutput::Fail(EXIT_NETWORK, QStringLiteral("unit ") +
                                                    CtlOutput::UnitText(info->InstanceName(),
                                                                        info->Id()) +
                                                    QStringLiteral(" could not be opened"));
    }
    const bool answered = co_await WaitForState(unit, Ms(options.TimeoutSeconds));
    UnitSnapshot s = UnitSnapshot::Of(*unit);
    s.Alive = s.Alive && answered;
    if (options.Json) {
        CtlOutput::OutJson(s.ToJson());
    } else {
        CtlOutput::Out(CtlOutput::StateText(s));
    }
    if (!answered) {
        co_return CtlOutput::Fail(EXIT_NOT_CONFIRMED,
                                  QStringLiteral("unit \"") +
                                      Platform::VisibleText(info->InstanceName()) +
                                      QStringLiteral("\" did not answer in time"));
    }
    co_return EXIT_DONE;
}

// Until interrupted; a named unit that is not there yet is waited for (with
// --timeout, that long at most).
QCoro::Task<int> Watch(const CtlOptions& options, Engine& engine) {
    InterruptSignal::Catch();
    QStringList ids;
    if (!options.Units.isEmpty()) {
        const UnitSearch search = co_await FindUnits(
            options, engine, options.Units, false,
            options.TimeoutGiven ? std::optional(Ms(options.TimeoutSeconds)) : std::nullopt);
        // Interrupted while waiting is the usual end too.
        if (search.Exit > EXIT_SIGNAL_BASE) co_return EXIT_DONE;
        if (search.Exit != 0) co_return search.Exit;
        if (!search.Missing.isEmpty()) co_return ReportMissing(search, engine);
        for (const auto& found : search.Found) ids << found.Info->Id();
    }
    const bool json = options.Json;
    Services::UnitWatcher watcher(engine.Directory(), engine.Registry(), ids,
                                  [json](const Services::UnitChange& change) {
                                      if (json) {
                                          CtlOutput::OutJson(CtlOutput::WatchJson(change));
                                      } else {
                                          CtlOutput::Out(CtlOutput::WatchText(change));
                                      }
                                  });
    watcher.Start();
    co_await InterruptSignal::Wait();
    co_return EXIT_DONE;
}

}  // namespace

QCoro::Task<int> RunCtlCommand(const CtlOptions& options, Engine& engine) {
    if (options.Command == ECommand::PresetList) co_return ListPresets(options);
    for (const QString& address : options.Addresses) {
        // Named by its address, so that the address finds it too.
        const Platform::HostName host(address);
        engine.AddUnitByAddress(host, host.DisplayName());
    }
    co_await engine.Start();
    if (!engine.NetworkError().isEmpty()) {
        co_return CtlOutput::Fail(EXIT_NETWORK,
                                  QStringLiteral("network failure: ") + engine.NetworkError());
    }
    switch (options.Command) {
        case ECommand::List:
            co_return co_await List(options, engine);
        case ECommand::Show:
            co_return co_await Show(options, engine);
        case ECommand::Set:
            co_return co_await ChangeUnits(options, engine, options.Change,
                                           QStringLiteral("the change"), KELMCTL);
        case ECommand::Press:
        case ECommand::Release:
            co_return co_await PressOrRelease(options, engine);
        case ECommand::Watch:
            co_return co_await Watch(options, engine);
        case ECommand::Serve: {
            // The API lives as long as serve runs.
            const ApiServing api = StartApiServe(options, engine);
            if (api.Exit != EXIT_DONE) co_return api.Exit;
            co_return co_await RunOscServe(options, engine);
        }
        case ECommand::PresetSave:
            co_return co_await SavePreset(options, engine);
        case ECommand::PresetApply:
            co_return co_await ApplyPreset(options, engine);
        default:
            break;
    }
    co_return EXIT_DONE;
}

}  // namespace KelmControl::Tools
