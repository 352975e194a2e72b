#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

#include "App/CompositionRoot.h"
#include "Platform/CompositeFormat.h"
#include "Platform/DisplayText.h"
#include "Platform/ResourceLoader.h"
#include "Services/PresetApplication.h"
#include "Services/UnitSnapshot.h"
#include "View/PresetDialogs.h"
#include "View/PresetMenuButton.h"
#include "View/ReasonTexts.h"

namespace KelmControl {

namespace {

using namespace std::chrono_literals;
constexpr std::chrono::milliseconds CONFIRM_TIMEOUT = 5s;

QString Text(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

// Started without waiting: everything it can fail with is caught here.
QCoro::Task<> RunApplyNow(QString name, Model::SettingsChange settings,
                          std::vector<Services::PresetUnit> units, QPointer<QWidget> parent) {
    QString text;
    try {
        text = View::PresetResultsText(co_await Services::ApplyPreset(
            CompositionRoot::Units(), settings, name, units, CONFIRM_TIMEOUT,
            Services::ChangeSource::EKind::Panel));
    } catch (const std::exception& error) {
        text = Platform::FormatComposite(Text("PresetNotAppliedText"),
                                         {Platform::VisibleText(QString::fromUtf8(error.what()))});
    }
    // Several lines of our own: only the names in them are made visible.
    if (parent) {
        View::TellAboutPreset(
            parent,
            Platform::FormatComposite(Text("PresetResultTitle"), {Platform::VisibleText(name)}),
            text);
    }
}

// Each unit as it stands, for the question.
QCoro::Task<std::vector<View::PresetTarget>> Targets(std::vector<Services::PresetUnit> units) {
    std::vector<View::PresetTarget> targets;
    for (const auto& unit : units) {
        View::PresetTarget target{unit.Name, std::nullopt};
        if (auto lease = co_await CompositionRoot::Units().Acquire(unit.Name, unit.Id)) {
            if (lease->Status().IsValid())
                target.Current = Services::UnitSnapshot::Of(*lease).PresetSettings();
            lease->Detach();
        }
        targets.push_back(std::move(target));
    }
    co_return targets;
}

// Nothing is sent before the operator has seen, unit by unit, what changes.
// `button` is the preset button: disabled (the on-air lock) when the answer
// comes, the preset is not applied.
QCoro::Task<> RunApply(QString name, std::vector<Services::PresetUnit> units,
                       QPointer<QWidget> parent, QPointer<QWidget> button) {
    if (units.empty()) co_return;
    try {
        // A refused preset is told before any unit is opened; the file is
        // read off the UI thread.
        const auto loaded = co_await Services::PresetStore().LoadInBackground(name);
        if (const auto* problem = std::get_if<Services::PresetProblem>(&loaded)) {
            if (parent)
                View::TellAboutPreset(parent,
                                      Platform::FormatComposite(Text("PresetResultTitle"),
                                                                {Platform::VisibleText(name)}),
                                      Platform::VisibleText(View::ReasonText(*problem)));
            co_return;
        }
        const auto settings = std::get<Model::SettingsChange>(loaded);
        const auto targets = co_await Targets(units);
        View::AskToApplyPreset(parent, name, View::PresetChangesText(settings, targets),
                               [name, settings, units, parent, button] {
                                   if (button && !button->isEnabled()) return;
                                   RunApplyNow(name, settings, units, parent);
                               });
    } catch (const std::exception& error) {
        if (parent)
            View::TellAboutPreset(
                parent,
                Platform::FormatComposite(Text("PresetResultTitle"), {Platform::VisibleText(name)}),
                Platform::FormatComposite(
                    Text("PresetNotAppliedText"),
                    {Platform::VisibleText(QString::fromUtf8(error.what()))}));
    }
}

QCoro::Task<> RunSave(QString name, Services::PresetUnit unit, QPointer<QWidget> parent,
                      Services::PresetStore::EOverwrite overwrite);

// A preset of that name is replaced only when the operator says so.
void AskToReplace(const QString& name, const Services::PresetUnit& unit,
                  QPointer<QWidget> parent) {
    auto* box = new QMessageBox(QMessageBox::Question, Text("PresetNameTitle"),
                                Platform::FormatComposite(Text("PresetReplaceText"),
                                                          {Platform::VisibleText(name)}),
                                QMessageBox::Yes | QMessageBox::Cancel, parent);
    box->setObjectName(QStringLiteral("presetReplaceBox"));
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::accepted, parent, [name, unit, parent] {
        RunSave(name, unit, parent, Services::PresetStore::EOverwrite::Replace);
    });
    box->open();
}

QCoro::Task<> RunSave(QString name, Services::PresetUnit unit, QPointer<QWidget> parent,
                      Services::PresetStore::EOverwrite overwrite) {
    std::optional<QString> problem;
    try {
        if (const auto refused = Services::PresetStore::CheckName(name)) {
            problem = View::ReasonText(*refused);
        } else if (const auto failed = co_await Services::SavePreset(
                       CompositionRoot::Units(), Services::PresetStore(), name, unit,
                       CONFIRM_TIMEOUT, overwrite)) {
            if (failed->Kind == Services::PresetProblem::EKind::Exists) {
                if (parent) AskToReplace(name, unit, parent);
                co_return;
            }
            problem = View::ReasonText(*failed);
        }
    } catch (const std::exception& error) {
        problem = QString::fromUtf8(error.what());
    }
    if (problem && parent) {
        View::TellAboutPreset(parent, Text("PresetNameTitle"),
                              Platform::FormatComposite(Text("PresetNotSavedText"), {*problem}));
    }
}

}  // namespace

QWidget* CompositionRoot::CreatePresetButton(
    std::function<std::vector<Services::PresetUnit>()> units, bool offersSave, QWidget* parent) {
    View::PresetMenuButton::Actions actions;
    actions.List = [] { return Services::PresetStore().List(); };
    auto button = std::make_shared<QPointer<QWidget>>();
    actions.Apply = [units, parent, button](const QString& name) {
        RunApply(name, units(), parent, *button);
    };
    if (offersSave) {
        actions.Save = [units, parent] {
            const auto chosen = units();
            if (chosen.empty()) return;
            auto* dialog = new QInputDialog(parent);
            dialog->setObjectName(QStringLiteral("presetNameDialog"));
            dialog->setWindowTitle(Text("PresetNameTitle"));
            dialog->setLabelText(Text("PresetNameLabel"));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(dialog, &QInputDialog::textValueSelected, parent,
                             [unit = chosen.front(), parent](const QString& name) {
                                 RunSave(name.trimmed(), unit, parent,
                                         Services::PresetStore::EOverwrite::Refuse);
                             });
            dialog->open();
        };
    }
    auto* made = new View::PresetMenuButton(
        std::move(actions), Text(offersSave ? "PresetPanelTooltip" : "PresetAllTooltip"), parent);
    *button = made;
    return made;
}

}  // namespace KelmControl
