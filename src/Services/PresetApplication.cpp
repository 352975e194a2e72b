#include "Services/PresetApplication.h"

#include "Services/ChangeRequest.h"
#include "Services/StatusWait.h"
#include "Services/UnitLease.h"
#include "Services/UnitSnapshot.h"

namespace KelmControl::Services {

QCoro::Task<std::variant<std::vector<PresetUnitResult>, PresetProblem>> ApplyPreset(
    UnitRegistry& registry, PresetStore store, QString presetName, std::vector<PresetUnit> units,
    std::chrono::milliseconds timeout, ChangeSource::EKind via) {
    using Result = std::variant<std::vector<PresetUnitResult>, PresetProblem>;
    auto loaded = co_await store.LoadInBackground(presetName);
    if (auto* problem = std::get_if<PresetProblem>(&loaded)) co_return Result{*problem};
    co_return Result{co_await ApplyPreset(registry, std::get<Model::SettingsChange>(loaded),
                                          presetName, std::move(units), timeout, via)};
}

QCoro::Task<std::vector<PresetUnitResult>> ApplyPreset(UnitRegistry& registry,
                                                       Model::SettingsChange settings,
                                                       QString presetName,
                                                       std::vector<PresetUnit> units,
                                                       std::chrono::milliseconds timeout,
                                                       ChangeSource::EKind via) {
    const ChangeSource source{ChangeSource::EKind::Preset, presetName, via};
    std::vector<std::shared_ptr<UnitLease>> leases;
    for (const auto& unit : units) {
        leases.push_back(co_await registry.Acquire(unit.Name, unit.Id, source));
    }
    // All at once; each confirms in its own time.
    std::vector<std::optional<QCoro::Task<Model::EChangeResult>>> running;
    for (const auto& lease : leases) {
        if (lease) {
            running.emplace_back(RequestWhenAnswering(lease, settings, source, timeout));
        } else {
            running.emplace_back(std::nullopt);
        }
    }
    std::vector<PresetUnitResult> results;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Model::EChangeResult result =
            running[i] ? co_await std::move(*running[i]) : Model::EChangeResult::NotAnswering;
        results.push_back({units[i], result});
    }
    for (const auto& lease : leases) {
        if (lease) lease->Detach();
    }
    co_return results;
}

QCoro::Task<std::optional<PresetProblem>> SavePreset(UnitRegistry& registry, PresetStore store,
                                                     QString presetName, PresetUnit unit,
                                                     std::chrono::milliseconds timeout,
                                                     PresetStore::EOverwrite overwrite) {
    if (auto problem = PresetStore::CheckName(presetName)) co_return problem;
    auto lease = co_await registry.Acquire(unit.Name, unit.Id);
    if (!lease) co_return PresetProblem::Of(PresetProblem::EKind::UnitNotOpened);
    std::optional<PresetProblem> problem;
    if (!co_await WaitForStatus(lease, timeout)) {
        problem = PresetProblem::Of(PresetProblem::EKind::UnitNotAnswering);
    } else {
        problem = store.Save(presetName, UnitSnapshot::Of(*lease).PresetSettings(), overwrite);
    }
    lease->Detach();
    co_return problem;
}

QString PresetResultsText(const std::vector<PresetUnitResult>& results) {
    QStringList lines;
    for (const auto& result : results) {
        lines << result.Unit.Name + QStringLiteral(": ") + ChangeResultText(result.Result);
    }
    return lines.join(u'\n');
}

}  // namespace KelmControl::Services
