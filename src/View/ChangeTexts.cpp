#include "View/ChangeTexts.h"

#include <QLocale>

#include "Platform/CompositeFormat.h"
#include "Platform/ResourceLoader.h"
#include "Services/UnitFields.h"

namespace KelmControl::View::ChangeTexts {

namespace {

using EKind = Services::ChangeSource::EKind;
namespace Fields = Services::UnitFields;

QString Text(const QString& key, const QStringList& values = {}) {
    const QString text = Platform::ResourceLoader::GetString(key);
    return values.isEmpty() ? text : Platform::FormatComposite(text, values);
}

QString Text(const char* key, const QStringList& values = {}) {
    return Text(QString::fromLatin1(key), values);
}

const QString TALKBACK = QStringLiteral("talkback");
const QString PROGRAM = QStringLiteral("program");

// The field as UnitFields names it, also when a log spells it in kebab case.
QString Canonical(const QString& field) { return Fields::CanonicalField(field).value_or(field); }

}  // namespace

QString Field(const QString& given) {
    const QString field = Canonical(given);
    const char* key = nullptr;
    if (field == Fields::GAIN_DB) key = "KelmPanel.labelGain.text";
    if (field == Fields::INPUT) key = "KelmPanel.comboInputSel.accessibleName";
    if (field == Fields::MANUAL_INPUT) key = "KelmPanel.manualInputControl.text";
    if (field == Fields::TALKBACK_MODE) key = "KelmPanel.comboTalkbackMode.accessibleName";
    if (field == Fields::PROGRAM_MODE) key = "KelmPanel.comboProgramMode.accessibleName";
    if (field == Fields::TALKBACK_MUTES_PROGRAM) key = "KelmPanel.talkbackMutes.accessibleName";
    if (field == Fields::PROGRAM_MUTES_TALKBACK) key = "KelmPanel.programMutes.accessibleName";
    if (field == Fields::FEEDBACK_POT_LIMITED) key = "KelmPanel.switchFeedback.text";
    if (field == Fields::CUE_POT_LIMITED) key = "KelmPanel.switchCue.text";
    if (field == TALKBACK) key = "FieldTalkbackText";
    if (field == PROGRAM) key = "FieldProgramText";
    return key ? Text(key) : given;
}

QString Value(const QString& given, const QString& value) {
    const QString field = Canonical(given);
    if (field == Fields::GAIN_DB) {
        bool ok = false;
        const double db = value.toDouble(&ok);
        return ok ? Text("ValueGainText", {QLocale().toString(db)}) : value;
    }
    if (field == Fields::INPUT) {
        // The list shows Phantom, Mic, Line: the reverse of the unit's order.
        const auto input = Fields::ParseInput(value);
        if (!input) return value;
        return Text(
            QStringLiteral("KelmPanel.comboInputSel.item%1").arg(2 - static_cast<int>(*input)));
    }
    if (field == Fields::TALKBACK_MODE || field == Fields::PROGRAM_MODE) {
        const auto mode = Fields::ParseMode(value);
        if (!mode) return value;
        const QString list = field == Fields::TALKBACK_MODE ? QStringLiteral("comboTalkbackMode")
                                                            : QStringLiteral("comboProgramMode");
        return Text(QStringLiteral("KelmPanel.%1.item%2")
                        .arg(list, QString::number(static_cast<int>(*mode))));
    }
    if (const auto on = Fields::ParseBool(value))
        return Text(*on ? "ValueOnText" : "ValueOffText");
    return value;
}

QString SourceKind(EKind kind) {
    switch (kind) {
        case EKind::Panel:
            return Text("SourcePanelText");
        case EKind::Kelmctl:
            return Text("SourceKelmctlText");
        case EKind::Osc:
            return Text("SourceOscText");
        case EKind::Preset:
            return Text("SourcePresetText");
        case EKind::Api:
            return Text("SourceApiText");
        case EKind::Elsewhere:
            break;
    }
    return Text("SourceElsewhereText");
}

QString Source(const Services::ChangeSource& source) {
    if (source.Kind == EKind::Preset) {
        return Text("SourcePresetViaText", {source.Detail, SourceKind(source.Via)});
    }
    if (source.Detail.isEmpty()) return SourceKind(source.Kind);
    return Text("SourceDetailText", {SourceKind(source.Kind), source.Detail});
}

QString Result(Model::EChangeResult result) {
    switch (result) {
        case Model::EChangeResult::Confirmed:
            return Text("ResultConfirmedText");
        case Model::EChangeResult::NotConfirmed:
            return Text("ResultNotConfirmedText");
        case Model::EChangeResult::NotAnswering:
            return Text("ResultNotAnsweringText");
        case Model::EChangeResult::Refused:
            break;
    }
    return Text("ResultRefusedText");
}

QString MarkText(const Services::OutsideChange& change) {
    const auto time = [](const QDateTime& at) {
        return at.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    };
    if (change.Logged && change.Logged->Source.Kind != EKind::Elsewhere) {
        return Text("ChangedByTooltip", {Source(change.Logged->Source), time(change.Logged->Time)});
    }
    return Text("ChangedElsewhereTooltip",
                {time(change.Seen.Time), Value(change.Seen.Field, change.Seen.Before)});
}

}  // namespace KelmControl::View::ChangeTexts
