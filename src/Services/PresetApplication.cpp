#include "Services/PresetApplication.h"

#include "Services/UnitSnapshot.h"

namespace KelmControl::Services {

QCoro::Task<std::variant<std::vector<PresetUnitResult>, PresetProblem>> ApplyPreset(
    UnitRegistry& registry, PresetStore store, QString presetName, std::vector<PresetUnit> units,
    std::chrono::milliseconds timeout) {
    using Result = std::variant<std::vector<PresetUnitResult>, PresetProblem>;
    auto loaded = co_await store.LoadInBackground(presetName);
    if (auto* problem = std::get_if<PresetProblem>(&loaded)) co_return Result{*problem};
    co_return Result{co_await ApplyPreset(registry, std::get<Model::SettingsChange>(loaded),
                                          std::move(units), timeout)};
}

QCoro::Task<std::vector<PresetUnitResult>> ApplyPreset(UnitRegistry& registry,
                                                       Model::SettingsChange settings,
                                                       std::vector<PresetUnit> units,
                                                       std::chrono::milliseconds timeout) {
    std::vector<std::shared_ptr<Model::IKelmDevice>> leases;
    for (const auto& unit : units) leases.push_back(co_await registry.Acquire(unit.Name, unit.Id));
    // All at once; each confirms in its own time.
    std::vector<std::optional<QCoro::Task<EApplyResult>>> running;
    for (const auto& lease : leases) {
        if (lease) {
            running.emplace_back(ApplyAndConfirm(lease, settings, timeout));
        } else {
            running.emplace_back(std::nullopt);
        }
    }
    std::vector<PresetUnitResult> results;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const EApplyResult result =
            running[i] ? co_await std::move(*running[i]) : EApplyResult::NotAnswering;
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
        lines << result.Unit.Name + QStringLiteral(": ") + ApplyResultText(result.Result);
    }
    return lines.join(u'\n');
}

}  // namespace KelmControl::Services
