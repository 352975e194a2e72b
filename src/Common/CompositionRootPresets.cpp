#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

#include "Common/CompositionRoot.h"
#include "Platform/CompositeFormat.h"
#include "Platform/DisplayText.h"
#include "Platform/ResourceLoader.h"
#include "Services/PresetApplication.h"
#include "View/PresetMenuButton.h"
#include "View/ReasonTexts.h"

namespace KelmControl::Common {

namespace {

using namespace std::chrono_literals;
// Handed to both applying and saving as the limit for a confirmation.
constexpr std::chrono::milliseconds CONFIRM_TIMEOUT = 5s;

QString Text(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

// Each unit's outcome in the operator's language (the command line and OSC keep the English words).
QString ResultsText(const std::vector<Services::PresetUnitResult>& results) {
    QStringList lines;
    for (const auto& result : results) {
        // Starts as the key for a confirmed unit, and the other outcomes replace it. Two confirmed
        // units and one that does not answer give three lines, in the order of the results.
        const char* key = "PresetAppliedText";
        switch (result.Result) {
            case Services::EApplyResult::Confirmed:
                break;
            case Services::EApplyResult::NotConfirmed:
                key = "PresetNotConfirmedText";
                break;
            case Services::EApplyResult::NotAnswering:
                key = "PresetNotAnsweringText";
                break;
            case Services::EApplyResult::SendFailed:
                key = "PresetSendFailedText";
                break;
        }
        lines << Platform::FormatComposite(Text("PresetUnitResultText"),
                                           {result.Unit.Name, Text(key)});
    }
    return lines.join(u'\n');
}

// Plain text: the names come from the network and the files.
void Tell(QWidget* parent, const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once instead of running a nested event loop; the box deletes itself when closed,
    // so no caller has to keep it.
    box->open();
}

// Started without waiting: everything it can fail with is caught here.
QCoro::Task<> RunApply(QString name, std::vector<Services::PresetUnit> units,
                       QPointer<QWidget> parent) {
    if (units.empty()) co_return;
    QString text;
    try {
        // A refused preset is told before any unit is opened; the file is
        // read off the UI thread.
        const auto loaded = co_await Services::PresetStore().LoadInBackground(name);
        if (const auto* problem = std::get_if<Services::PresetProblem>(&loaded)) {
            text = View::ReasonText(*problem);
        } else {
            text = ResultsText(co_await Services::ApplyPreset(
                CompositionRoot::Units(), std::get<Model::SettingsChange>(loaded), units,
                CONFIRM_TIMEOUT));
        }
    } catch (const std::exception& error) {
        text = Platform::FormatComposite(Text("PresetNotAppliedText"),
                                         {QString::fromUtf8(error.what())});
    }
    if (parent) {
        Tell(parent, Platform::FormatComposite(Text("PresetResultTitle"), {name}),
             Platform::VisibleText(text));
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
        Tell(parent, Text("PresetNameTitle"),
             Platform::FormatComposite(Text("PresetNotSavedText"), {*problem}));
    }
}

}  // namespace

QWidget* CompositionRoot::CreatePresetButton(
    std::function<std::vector<Services::PresetUnit>()> units, bool offersSave, QWidget* parent) {
    View::PresetMenuButton::Actions actions;
    actions.List = [] { return Services::PresetStore().List(); };
    actions.Apply = [units, parent](const QString& name) { RunApply(name, units(), parent); };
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
    return new View::PresetMenuButton(
        std::move(actions), Text(offersSave ? "PresetPanelTooltip" : "PresetAllTooltip"), parent);
}

}  // namespace KelmControl::Common
