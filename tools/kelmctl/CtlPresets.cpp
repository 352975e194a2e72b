#include "CtlPresets.h"

#include <QJsonArray>

#include "CtlChange.h"
#include "CtlOutput.h"
#include "Platform/DisplayText.h"
#include "CtlRun.h"
#include "CtlUnits.h"
#include "Services/StatusWait.h"
#include "Services/UnitRegistry.h"
#include "Services/EnglishReasons.h"
#include "Services/PresetStore.h"
#include "Services/UnitSnapshot.h"

namespace KelmControl::Tools {

namespace {

// What messages call the preset: its name, or the file it is in.
QString PresetTitle(const CtlOptions& options) {
    return QStringLiteral("preset \"") +
           Platform::VisibleText(options.PresetFile.isEmpty() ? options.PresetName
                                                              : options.PresetFile) +
           u'"';
}

}  // namespace

QCoro::Task<int> SavePreset(const CtlOptions& options, Services::Engine& engine) {
    const UnitSearch search =
        co_await FindUnits(options, engine, options.Units, false, Ms(options.WaitSeconds));
    if (search.Exit != EXIT_DONE) co_return search.Exit;
    if (!search.Missing.isEmpty()) co_return ReportMissing(search, engine);
    const auto& unit = search.Found.front().Info;
    const auto lease = co_await engine.Registry().Acquire(
        unit->InstanceName(), unit->Id(),
        Services::ChangeSource{Services::ChangeSource::EKind::Kelmctl, {}, {}});
    if (!lease) {
        co_return CtlOutput::Fail(EXIT_NETWORK, QStringLiteral("unit \"") +
                                                    Platform::VisibleText(unit->InstanceName()) +
                                                    QStringLiteral("\" could not be opened"));
    }
    if (!co_await Services::WaitForStatus(lease, Ms(options.TimeoutSeconds))) {
        co_return CtlOutput::Fail(EXIT_NOT_CONFIRMED,
                                  QStringLiteral("unit \"") +
                                      Platform::VisibleText(unit->InstanceName()) +
                                      QStringLiteral("\" did not answer in time; no preset saved"));
    }
    co_return SavePresetSettings(options, Services::UnitSnapshot::Of(*lease).PresetSettings());
}

int SavePresetSettings(const CtlOptions& options, const Model::SettingsChange& settings) {
    const auto overwrite = options.Force ? Services::PresetStore::EOverwrite::Replace
                                         : Services::PresetStore::EOverwrite::Refuse;
    const auto problem =
        options.PresetFile.isEmpty()
            ? Services::PresetStore().Save(options.PresetName, settings, overwrite)
            : Services::PresetStore::SaveFile(options.PresetFile, settings, overwrite);
    if (problem) {
        return CtlOutput::Fail(EXIT_BAD_ARGUMENTS, PresetTitle(options) +
                                                       QStringLiteral(" not saved: ") +
                                                       Services::EnglishText(*problem));
    }
    return EXIT_DONE;
}

QCoro::Task<int> ApplyPreset(const CtlOptions& options, Services::Engine& engine) {
    Services::PresetStore::Loaded loaded;
    if (options.PresetFile.isEmpty()) {
        loaded = co_await Services::PresetStore().LoadInBackground(options.PresetName);
    } else {
        loaded = co_await Services::PresetStore::LoadFileInBackground(options.PresetFile);
    }
    if (const auto* problem = std::get_if<Services::PresetProblem>(&loaded)) {
        co_return CtlOutput::Fail(EXIT_BAD_ARGUMENTS, Services::EnglishText(*problem));
    }
    // Logged as the preset's, asked for by kelmctl.
    const Services::ChangeSource source{
        Services::ChangeSource::EKind::Preset,
        options.PresetFile.isEmpty() ? options.PresetName : options.PresetFile,
        Services::ChangeSource::EKind::Kelmctl};
    co_return co_await ChangeUnits(options, engine, std::get<Model::SettingsChange>(loaded),
                                   PresetTitle(options), source);
}

int ListPresets(const CtlOptions& options) {
    const QStringList names = Services::PresetStore().List();
    if (options.Json) {
        CtlOutput::OutJson(QJsonArray::fromStringList(names));
    } else {
        for (const QString& name : names) CtlOutput::Out(Platform::VisibleText(name) + u'\n');
    }
    return EXIT_DONE;
}

}  // namespace KelmControl::Tools
