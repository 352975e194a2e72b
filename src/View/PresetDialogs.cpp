#include "View/PresetDialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "Platform/CompositeFormat.h"
#include "Platform/Culture.h"
#include "Platform/DisplayText.h"
#include "Platform/ResourceLoader.h"
#include "Services/GainDecibels.h"

namespace KelmControl::View {

namespace {

QString Text(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

// The gain as the panel shows it, with its sign either way.
QString GainFigure(std::uint8_t raw) {
    const QString figure = Platform::Culture::FormatOneDecimal(Services::GainDbFromRaw(raw));
    return figure.startsWith(u'-') || figure.startsWith(u'−') ? figure : u'+' + figure;
}

// The names the panel's lists show.
QString InputName(Model::EInputSel input) {
    switch (input) {
        case Model::EInputSel::Phantom:
            return Text("KelmPanel.comboInputSel.item0");
        case Model::EInputSel::Mic:
            return Text("KelmPanel.comboInputSel.item1");
        default:
            return Text("KelmPanel.comboInputSel.item2");
    }
}

QString ModeName(Model::EButtonMode mode) {
    const int index = static_cast<int>(mode);
    if (index < 0 || index > 5) return QString::number(index);
    return Platform::ResourceLoader::GetString(
        QStringLiteral("KelmPanel.comboProgramMode.item%1").arg(index));
}

QString OnOff(bool on) { return Text(on ? "PresetOnText" : "PresetOffText"); }

template <typename T, typename Name>
void Compare(QStringList& changes, const char* key, const std::optional<T>& from,
             const std::optional<T>& to, Name name) {
    if (!to || (from && *from == *to)) return;
    changes << Platform::FormatComposite(Text(key),
                                         {from ? name(*from) : QStringLiteral("?"), name(*to)});
}

QString UnitLine(const Model::SettingsChange& preset, const PresetTarget& unit) {
    const QString name = Platform::VisibleText(unit.Name);
    if (!unit.Current) {
        return Platform::FormatComposite(Text("PresetUnitResultText"),
                                         {name, Text("PresetStateUnknownText")});
    }
    const Model::SettingsChange& now = *unit.Current;
    QStringList changes;
    Compare(changes, "PresetChangeGainText", now.InputGain, preset.InputGain, GainFigure);
    Compare(changes, "PresetChangeInputText", now.InputType, preset.InputType, InputName);
    Compare(changes, "PresetChangeManualText", now.ManualInputControlEnabled,
            preset.ManualInputControlEnabled, OnOff);
    Compare(changes, "PresetChangeProgramModeText", now.ProgramButtonMode, preset.ProgramButtonMode,
            ModeName);
    Compare(changes, "PresetChangeProgramMutesText", now.ProgramMutesTb, preset.ProgramMutesTb,
            OnOff);
    Compare(changes, "PresetChangeTalkbackModeText", now.TalkbackButtonMode,
            preset.TalkbackButtonMode, ModeName);
    Compare(changes, "PresetChangeTalkbackMutesText", now.TalkbackMutesPgm, preset.TalkbackMutesPgm,
            OnOff);
    Compare(changes, "PresetChangeFeedbackText", now.FeedbackPotLimited, preset.FeedbackPotLimited,
            OnOff);
    Compare(changes, "PresetChangeCueText", now.CuePotLimited, preset.CuePotLimited, OnOff);
    return Platform::FormatComposite(
        Text("PresetUnitResultText"),
        {name,
         changes.isEmpty() ? Text("PresetNoChangeText") : changes.join(QStringLiteral(", "))});
}

}  // namespace

QString PresetChangesText(const Model::SettingsChange& preset,
                          const std::vector<PresetTarget>& units) {
    QStringList lines;
    for (const PresetTarget& unit : units) lines << UnitLine(preset, unit);
    return lines.join(u'\n');
}

void AskToApplyPreset(QWidget* parent, const QString& presetName, const QString& changes,
                      std::function<void()> apply) {
    if (!parent) return;
    const QString name = Platform::VisibleText(presetName);
    auto* question = new QMessageBox(QMessageBox::Question,
                                     Platform::FormatComposite(Text("PresetConfirmTitle"), {name}),
                                     Platform::FormatComposite(Text("PresetConfirmText"), {name}) +
                                         QStringLiteral("\n\n") + changes,
                                     QMessageBox::Cancel, parent);
    question->setObjectName(QStringLiteral("presetQuestion"));
    question->setTextFormat(Qt::PlainText);
    question->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* yes = question->addButton(Text("PresetConfirmButton"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("presetApply"));
    question->setDefaultButton(QMessageBox::Cancel);
    QObject::connect(question, &QMessageBox::buttonClicked, question,
                     [yes, apply = std::move(apply)](QAbstractButton* clicked) {
                         if (clicked == yes && apply) apply();
                     });
    question->open();
}

QString PresetResultsText(const std::vector<Services::PresetUnitResult>& results) {
    QStringList lines;
    for (const auto& result : results) {
        const char* key = "PresetAppliedText";
        switch (result.Result) {
            case Model::EChangeResult::Confirmed:
                break;
            case Model::EChangeResult::NotConfirmed:
                key = "PresetNotConfirmedText";
                break;
            case Model::EChangeResult::NotAnswering:
                key = "PresetNotAnsweringText";
                break;
            case Model::EChangeResult::Refused:
                key = "PresetSendFailedText";
                break;
        }
        lines << Platform::FormatComposite(Text("PresetUnitResultText"),
                                           {Platform::VisibleText(result.Unit.Name), Text(key)});
    }
    return lines.join(u'\n');
}

void TellAboutPreset(QWidget* parent, const QString& title, const QString& text) {
    if (!parent) return;
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("presetResult"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace KelmControl::View
