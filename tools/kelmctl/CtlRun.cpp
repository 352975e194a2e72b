#include "CtlRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <chrono>
#include <vector>

#include "CtlApiServe.h"
#include "CtlOutput.h"
#include "InterruptSignal.h"
#include "OscServe.h"
#include "Platform/Clock.h"
#include "Services/ChangeRequest.h"
#include "Services/StatusWait.h"
#include "Services/UnitLease.h"
#include "Services/Wakeup.h"
#include "Services/EnglishReasons.h"
#include "Services/PresetStore.h"
#include "Services/UnitDirectory.h"
#include "Services/UnitRegistry.h"
#include "Services/UnitSnapshot.h"
#include "Services/UnitWatcher.h"

namespace KelmControl::Tools {

namespace {

using namespace std::chrono_literals;
using Model::EChangeResult;
using Services::ChangeSource;
using Services::Engine;
using Services::UnitSnapshot;
using ECommand = CtlOptions::ECommand;

const ChangeSource KELMCTL{ChangeSource::EKind::Kelmctl, {}, {}};
// How long list and show give a unit to tell its firmware once it answers.
constexpr std::chrono::milliseconds INFO_GRACE{2000};

std::chrono::milliseconds Ms(double seconds) {
    return std::chrono::milliseconds(static_cast<qint64>(seconds * 1000.0));
}

QList<Model::DeviceInfoPtr> Units(const CtlOptions&, Engine& engine) {
    return engine.Directory().Units();
}

struct Resolved {
    Model::DeviceInfoPtr Info;
    int Exit = EXIT_DONE;
};

QString KnownUnits(const CtlOptions& options, Engine& engine) {
    QStringList names;
    for (const auto& info : Units(options, engine)) {
        names << info->InstanceName() + QStringLiteral(" (") + info->Id() + u')';
    }
    return names.isEmpty() ? QStringLiteral("none found") : names.join(u", ");
}

// Waits until the unit is known, for at most --wait, looking again whenever
// the monitor reports a unit.
QCoro::Task<Resolved> Resolve(const CtlOptions& options, Engine& engine, QString text) {
    Services::Wakeup wakeup;
    auto& monitor = engine.Monitor();
    // Raised on Avahi's thread; each unsubscribe waits for a raise in progress.
    const auto added = monitor.OnDeviceAdded().Subscribe(
        [&wakeup](void*, const Model::DeviceInfoPtr&) { wakeup.Wake(); });
    const auto updated = monitor.OnDeviceUpdated().Subscribe(
        [&wakeup](void*, const Model::DeviceInfoPtr&) { wakeup.Wake(); });
    Services::UnitDirectory::Lookup lookup;
    co_await wakeup.WaitUntil(
        [&] {
            lookup = engine.Directory().Find(text);
            return lookup.Unit || !lookup.Problem.isEmpty();
        },
        Ms(options.WaitSeconds));
    monitor.OnDeviceAdded().Unsubscribe(added);
    monitor.OnDeviceUpdated().Unsubscribe(updated);
    if (lookup.Unit) co_return Resolved{lookup.Unit};
    if (!lookup.Problem.isEmpty()) {
        CtlOutput::Error(lookup.Problem);
        co_return Resolved{nullptr, EXIT_BAD_ARGUMENTS};
    }
    CtlOutput::Error(QStringLiteral("unit \"") + text + QStringLiteral("\" not found (units: ") +
                     KnownUnits(options, engine) + u')');
    co_return Resolved{nullptr, EXIT_NOT_FOUND};
}

struct Opened {
    std::shared_ptr<Services::UnitLease> Unit;
    int Exit = EXIT_DONE;
};

QCoro::Task<Opened> Open(const CtlOptions& options, Engine& engine, QString text) {
    const Resolved resolved = co_await Resolve(options, engine, text);
    if (!resolved.Info) co_return Opened{nullptr, resolved.Exit};
    auto unit = co_await engine.Registry().Acquire(resolved.Info->InstanceName(),
                                                   resolved.Info->Id(), KELMCTL);
    if (!unit) {
        CtlOutput::Error(QStringLiteral("unit \"") + text +
                         QStringLiteral("\" could not be opened: ") +
                         (engine.NetworkError().isEmpty() ? QStringLiteral("no output stream")
                                                          : engine.NetworkError()));
        co_return Opened{nullptr, EXIT_NETWORK};
    }
    co_return Opened{std::move(unit)};
}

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

int ExitFor(EChangeResult result, const QString& unit) {
    switch (result) {
        case EChangeResult::Confirmed:
            return EXIT_DONE;
        case EChangeResult::NotConfirmed:
            CtlOutput::Error(QStringLiteral("unit \"") + unit +
                             QStringLiteral("\" did not confirm the change in time"));
            return EXIT_NOT_CONFIRMED;
        case EChangeResult::NotAnswering:
            CtlOutput::Error(QStringLiteral("unit \"") + unit +
                             QStringLiteral("\" did not answer in time; nothing was sent"));
            return EXIT_NOT_CONFIRMED;
        case EChangeResult::Refused:
            CtlOutput::Error(QStringLiteral("unit \"") + unit +
                             QStringLiteral("\": the change could not be sent"));
            return EXIT_NETWORK;
    }
    return EXIT_NETWORK;
}

QCoro::Task<int> List(const CtlOptions& options, Engine& engine) {
    co_await Platform::Clock::Delay(Ms(options.WaitSeconds));
    QList<std::shared_ptr<Model::IKelmDevice>> units;
    for (const auto& info : Units(options, engine)) {
        if (auto unit = co_await engine.Registry().Acquire(info->InstanceName(), info->Id(),
                                                           KELMCTL)) {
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
    co_return EXIT_DONE;
}

QCoro::Task<int> Show(const CtlOptions& options, Engine& engine) {
    const Opened opened = co_await Open(options, engine, options.Units.first());
    if (!opened.Unit) co_return opened.Exit;
    const bool answered = co_await WaitForState(opened.Unit, Ms(options.TimeoutSeconds));
    UnitSnapshot s = UnitSnapshot::Of(*opened.Unit);
    s.Alive = s.Alive && answered;
    if (options.Json) {
        CtlOutput::OutJson(s.ToJson());
    } else {
        CtlOutput::Out(CtlOutput::StateText(s));
    }
    if (!answered) {
        CtlOutput::Error(QStringLiteral("unit \"") + options.Units.first() +
                         QStringLiteral("\" did not answer in time"));
        co_return EXIT_NOT_CONFIRMED;
    }
    co_return EXIT_DONE;
}

QCoro::Task<int> Apply(const CtlOptions& options, Engine& engine,
                       Model::SettingsChange change) {
    const Opened opened = co_await Open(options, engine, options.Units.first());
    if (!opened.Unit) co_return opened.Exit;
    const auto result = co_await Services::RequestWhenAnswering(opened.Unit, change, KELMCTL,
                                                                Ms(options.TimeoutSeconds));
    co_return ExitFor(result, options.Units.first());
}

Model::SettingsChange ButtonChange(const QString& button, bool on) {
    Model::SettingsChange change;
    (button == QLatin1String("talkback") ? change.TalkbackState : change.ProgramState) = on;
    return change;
}

QCoro::Task<int> Press(const CtlOptions& options, Engine& engine) {
    const Opened opened = co_await Open(options, engine, options.Units.first());
    if (!opened.Unit) co_return opened.Exit;
    const auto timeout = Ms(options.TimeoutSeconds);
    int exit = ExitFor(co_await Services::RequestWhenAnswering(
                           opened.Unit, ButtonChange(options.Button, true), KELMCTL, timeout),
                       options.Units.first());
    if (exit != EXIT_DONE || !options.HoldSeconds) co_return exit;
    co_await Platform::Clock::Delay(Ms(*options.HoldSeconds));
    co_return ExitFor(co_await Services::RequestWhenAnswering(
                          opened.Unit, ButtonChange(options.Button, false), KELMCTL, timeout),
                      options.Units.first());
}

QCoro::Task<int> Watch(const CtlOptions& options, Engine& engine) {
    QStringList ids;
    for (const QString& text : options.Units) {
        const Resolved resolved = co_await Resolve(options, engine, text);
        if (!resolved.Info) co_return resolved.Exit;
        ids << resolved.Info->Id();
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

QCoro::Task<int> PresetSave(const CtlOptions& options, Engine& engine) {
    const Opened opened = co_await Open(options, engine, options.Units.first());
    if (!opened.Unit) co_return opened.Exit;
    if (!co_await Services::WaitForStatus(opened.Unit, Ms(options.TimeoutSeconds))) {
        CtlOutput::Error(QStringLiteral("unit \"") + options.Units.first() +
                         QStringLiteral("\" did not answer in time; no preset saved"));
        co_return EXIT_NOT_CONFIRMED;
    }
    const Services::PresetStore store;
    if (auto problem =
            store.Save(options.PresetName, UnitSnapshot::Of(*opened.Unit).PresetSettings())) {
        CtlOutput::Error(QStringLiteral("preset \"") + options.PresetName +
                         QStringLiteral("\" not saved: ") + Services::EnglishText(*problem));
        co_return EXIT_BAD_ARGUMENTS;
    }
    co_return EXIT_DONE;
}

QCoro::Task<int> PresetApply(const CtlOptions& options, Engine& engine) {
    const Services::PresetStore store;
    auto loaded = store.Load(options.PresetName);
    if (auto* problem = std::get_if<Services::PresetProblem>(&loaded)) {
        CtlOutput::Error(Services::EnglishText(*problem));
        co_return EXIT_BAD_ARGUMENTS;
    }
    const Model::SettingsChange settings = std::get<Model::SettingsChange>(loaded);
    // Every unit is found and opened before anything is sent.
    QList<std::shared_ptr<Services::UnitLease>> units;
    for (const QString& text : options.Units) {
        const Opened opened = co_await Open(options, engine, text);
        if (!opened.Unit) co_return opened.Exit;
        units << opened.Unit;
    }
    // All units at once; each confirms in its own time.
    const ChangeSource preset{ChangeSource::EKind::Preset, options.PresetName,
                              ChangeSource::EKind::Kelmctl};
    std::vector<QCoro::Task<EChangeResult>> running;
    for (const auto& unit : units) {
        running.push_back(Services::RequestWhenAnswering(unit, settings, preset,
                                                         Ms(options.TimeoutSeconds)));
    }
    int exit = EXIT_DONE;
    QJsonArray results;
    for (std::size_t i = 0; i < running.size(); ++i) {
        const EChangeResult result = co_await std::move(running[i]);
        results.append(
            QJsonObject{{QStringLiteral("unit"), options.Units[static_cast<qsizetype>(i)]},
                        {QStringLiteral("id"), units[static_cast<qsizetype>(i)]->Id()},
                        {QStringLiteral("result"), Services::ChangeResultText(result)}});
        if (!options.Json) {
            CtlOutput::Out(options.Units[static_cast<qsizetype>(i)] + QStringLiteral(": ") +
                           Services::ChangeResultText(result) + u'\n');
        }
        const int unitExit = result == EChangeResult::Confirmed ? EXIT_DONE
                             : result == EChangeResult::Refused ? EXIT_NETWORK
                                                                  : EXIT_NOT_CONFIRMED;
        exit = std::max(exit, unitExit);
    }
    if (options.Json) CtlOutput::OutJson(results);
    if (exit != EXIT_DONE) {
        CtlOutput::Error(QStringLiteral("preset \"") + options.PresetName +
                         QStringLiteral("\" was not confirmed by every unit"));
    }
    co_return exit;
}

int PresetList(const CtlOptions& options) {
    const Services::PresetStore store;
    const QStringList names = store.List();
    if (options.Json) {
        CtlOutput::OutJson(QJsonArray::fromStringList(names));
    } else {
        for (const QString& name : names) CtlOutput::Out(name + u'\n');
    }
    return EXIT_DONE;
}

}  // namespace

QCoro::Task<int> RunCtlCommand(const CtlOptions& options, Engine& engine) {
    if (options.Command == ECommand::PresetList) co_return PresetList(options);
    for (const QString& address : options.Addresses) {
        // Named by its address, so that the address finds it too.
        const Platform::HostName host(address);
        engine.AddUnitByAddress(host, host.DisplayName());
    }
    co_await engine.Start();
    if (!engine.NetworkError().isEmpty()) {
        CtlOutput::Error(QStringLiteral("network failure: ") + engine.NetworkError());
        co_return EXIT_NETWORK;
    }
    int exit = EXIT_DONE;
    switch (options.Command) {
        case ECommand::List:
            exit = co_await List(options, engine);
            break;
        case ECommand::Show:
            exit = co_await Show(options, engine);
            break;
        case ECommand::Set:
            exit = co_await Apply(options, engine, options.Change);
            break;
        case ECommand::Press:
            exit = co_await Press(options, engine);
            break;
        case ECommand::Release:
            exit = co_await Apply(options, engine, ButtonChange(options.Button, false));
            break;
        case ECommand::Watch:
            exit = co_await Watch(options, engine);
            break;
        case ECommand::Serve: {
            const ApiServing api = StartApiServe(options, engine);
            exit = api.Exit;
            if (exit == EXIT_DONE) exit = co_await RunOscServe(options, engine);
            break;
        }
        case ECommand::PresetSave:
            exit = co_await PresetSave(options, engine);
            break;
        case ECommand::PresetApply:
            exit = co_await PresetApply(options, engine);
            break;
        default:
            break;
    }
    co_return exit;
}

}  // namespace KelmControl::Tools
