#include "CtlChange.h"

#include <QJsonArray>
#include <vector>

#include "CtlChangeReport.h"
#include "CtlOutput.h"
#include "Platform/DisplayText.h"
#include "CtlRun.h"
#include "CtlUnits.h"
#include "InterruptSignal.h"
#include "Services/ChangeRequest.h"
#include "Services/UnitRegistry.h"

namespace KelmControl::Tools {

namespace {

using Model::EChangeResult;

const Services::ChangeSource KELMCTL{Services::ChangeSource::EKind::Kelmctl, {}, {}};

QCoro::Task<std::shared_ptr<Services::UnitLease>> Lease(Services::Engine& engine,
                                                        const FoundUnit& unit,
                                                        Services::ChangeSource source) {
    co_return co_await engine.Registry().Acquire(unit.Info->InstanceName(), unit.Info->Id(),
                                                 source);
}

// Sends the change to every unit at once and waits for each; `timeout` is how
// long a unit may take to answer at all (the connection confirms and resends).
QCoro::Task<std::vector<UnitResult>> Apply(Services::Engine& engine,
                                           const std::vector<FoundUnit>& units,
                                           Model::SettingsChange change,
                                           std::chrono::milliseconds timeout,
                                           Services::ChangeSource source) {
    std::vector<std::shared_ptr<Services::UnitLease>> leases;
    for (const auto& unit : units) leases.push_back(co_await Lease(engine, unit, source));
    std::vector<std::optional<QCoro::Task<EChangeResult>>> running;
    for (const auto& lease : leases) {
        if (lease) {
            running.emplace_back(Services::RequestWhenAnswering(lease, change, source, timeout));
        } else {
            running.emplace_back(std::nullopt);
        }
    }
    std::vector<UnitResult> results;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const EChangeResult result =
            running[i] ? co_await std::move(*running[i]) : EChangeResult::Refused;
        results.push_back(ResultOf(units[i].Info->InstanceName(), units[i].Info->Id(), result));
    }
    co_return results;
}

}  // namespace

QCoro::Task<int> ChangeUnits(const CtlOptions& options, Services::Engine& engine,
                             Model::SettingsChange change, QString what,
                             Services::ChangeSource source) {
    const UnitSearch search =
        co_await FindUnits(options, engine, options.Units, options.All, Ms(options.WaitSeconds));
    if (search.Exit != EXIT_DONE) co_return search.Exit;
    if (options.All && search.Found.empty()) {
        if (!search.DiscoveryProblem.isEmpty()) {
            co_return CtlOutput::Fail(EXIT_NETWORK, QStringLiteral("discovery does not work: ") +
                                                        search.DiscoveryProblem);
        }
        if (options.Json) CtlOutput::OutJson(QJsonArray());
        co_return CtlOutput::Fail(EXIT_NOT_FOUND, QStringLiteral("no unit found"));
    }
    std::vector<UnitResult> results;
    if (search.Missing.isEmpty() || options.KeepGoing) {
        results = co_await Apply(engine, search.Found, change, Ms(options.TimeoutSeconds), source);
    } else {
        // One name mistyped changes no unit at all.
        for (const auto& unit : search.Found) {
            results.push_back(
                {unit.Info->InstanceName(), unit.Info->Id(), QStringLiteral("not sent"), EXIT_DONE});
        }
    }
    QStringList given;
    for (const auto& unit : search.Found) given << unit.Given;
    co_return ReportChange(options, given, std::move(results), search.Missing, what,
                           [&] { return ReportMissing(search, engine); });
}

QCoro::Task<int> PressOrRelease(const CtlOptions& options, Services::Engine& engine) {
    const bool press = options.Command == CtlOptions::ECommand::Press;
    const bool hold = press && options.HoldSeconds;
    // A held button is let go of on every way out, a signal included.
    if (hold) InterruptSignal::Catch();
    const UnitSearch search =
        co_await FindUnits(options, engine, options.Units, false, Ms(options.WaitSeconds));
    if (search.Exit != EXIT_DONE) co_return search.Exit;
    if (!search.Missing.isEmpty()) co_return ReportMissing(search, engine);
    const auto button = [&options](bool on) {
        Model::SettingsChange change;
        (options.Button == QLatin1String("talkback") ? change.TalkbackState
                                                     : change.ProgramState) = on;
        return change;
    };
    const auto timeout = Ms(options.TimeoutSeconds);
    // One connection from the press to the release.
    const auto held = co_await Lease(engine, search.Found.front(), KELMCTL);
    const auto sent = co_await Apply(engine, search.Found, button(press), timeout, KELMCTL);
    const QString what = press ? QStringLiteral("the press") : QStringLiteral("the release");
    const bool pressed = sent.front().Result != Services::ChangeResultText(EChangeResult::NotAnswering);
    if (!hold || !pressed) {
        if (sent.front().Exit == EXIT_DONE) co_return EXIT_DONE;
        co_return CtlOutput::Fail(sent.front().Exit, FailureText(sent.front(), what));
    }
    // Held until the time is up or a signal comes; released either way.
    int signal = InterruptSignal::Caught();
    if (signal == 0 && sent.front().Exit == EXIT_DONE) {
        signal = co_await InterruptSignal::Sleep(Ms(*options.HoldSeconds));
    }
    if (signal != 0) CtlOutput::Note(QStringLiteral("signal %1: releasing").arg(signal));
    const auto released = co_await Apply(engine, search.Found, button(false), timeout, KELMCTL);
    if (released.front().Exit != EXIT_DONE) {
        CtlOutput::Fail(released.front().Exit, FailureText(released.front(), QStringLiteral("the release")));
    }
    if (signal != 0) co_return EXIT_SIGNAL_BASE + signal;
    if (sent.front().Exit != EXIT_DONE) co_return CtlOutput::Fail(sent.front().Exit, FailureText(sent.front(), what));
    co_return released.front().Exit;
}

}  // namespace KelmControl::Tools
