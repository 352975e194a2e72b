#include "View/ReasonTexts.h"

#include <QLocale>

#include "Platform/CompositeFormat.h"
#include "Platform/ResourceLoader.h"
#include "Services/GainDecibels.h"

namespace KelmControl::View {

namespace {

using Services::PresetProblem;
using Services::UnitFields::FieldRefusal;

// Without values the table's text is returned as it stands and the composite formatting is
// skipped.
QString Text(const char* key, const QStringList& values = {}) {
    const QString text = Platform::ResourceLoader::GetString(QString::fromLatin1(key));
    return values.isEmpty() ? text : Platform::FormatComposite(text, values);
}

QString FieldList() { return Services::UnitFields::SettingNames().join(u", "); }

// The field's words as the file writes them; the gain's range in the operator's language.
QString Accepted(const QString& field) {
    // An empty list is what picks out the gain here, so another field that returned no words would
    // be described with the gain's range.
    const QStringList words = Services::UnitFields::AcceptedWords(field);
    if (!words.isEmpty()) return words.join(u'|');
    const QLocale locale;
    return Text("FieldGainRangeText",
                {locale.toString(Services::GAIN_MIN_DB), locale.toString(Services::GAIN_MAX_DB)});
}

QString Reason(const PresetProblem& problem) {
    using EKind = PresetProblem::EKind;
    const QString& field = problem.Refusal.Field;
    switch (problem.Kind) {
        case EKind::NameEmpty:
            return Text("PresetNameEmptyText");
        case EKind::NameTooLong:
            return Text("PresetNameTooLongText", {QLocale().toString(problem.Number)});
        case EKind::NameLeadingDot:
            return Text("PresetNameDotText");
        case EKind::NameSeparator:
            return Text("PresetNameSeparatorText");
        case EKind::NameControl:
            return Text("PresetNameControlText");
        case EKind::SettingsUnknown:
            return Text("PresetSettingsUnknownText");
        case EKind::FolderNotCreated:
            return Text("PresetFolderText", {problem.Detail});
        case EKind::WriteFailed:
            return Text("PresetWriteFailedText", {problem.Detail});
        case EKind::Exists:
            return Text("PresetExistsText", {problem.Detail});
        case EKind::UnitNotOpened:
            return Text("PresetUnitNotOpenedText");
        case EKind::UnitNotAnswering:
            return Text("PresetUnitNotAnsweringText");
        case EKind::NotFound:
            return Text("PresetNotFoundText", {problem.Preset, problem.Detail});
        case EKind::NotRegularFile:
            return Text("PresetNotRegularFileText");
        case EKind::FileTooLarge:
            return Text("PresetFileTooLargeText");
        case EKind::ReadFailed:
            return Text("PresetReadFailedText", {problem.Detail});
        case EKind::NotJson:
            return Text("PresetNotJsonText");
        case EKind::NotPreset:
            return Text("PresetNotPresetText");
        case EKind::OtherVersion:
            return problem.Detail.isEmpty()
                       ? Text("PresetNoVersionText", {QString::number(problem.Number)})
                       : Text("PresetOtherVersionText",
                              {problem.Detail, QString::number(problem.Number)});
        case EKind::NoSettings:
            return Text("PresetNoSettingsText");
        case EKind::NotANumber:
            return Text("PresetNotNumberText", {field});
        case EKind::SettingsEmpty:
            return Text("PresetSettingsEmptyText");
        case EKind::GainMismatch:
            return Text("PresetGainMismatchText");
        case EKind::BadField:
            // A file's stray field is named without the list of fields.
            if (problem.Refusal.Kind == FieldRefusal::EKind::UnknownField) {
                return Text("PresetUnknownFieldText", {field});
            }
            return ReasonText(problem.Refusal);
    }
    return {};
}

}  // namespace

// Two of the kinds list the setting names, as the operator may not know them; a bad value lists
// what that one field accepts instead.
QString ReasonText(const FieldRefusal& refusal) {
    switch (refusal.Kind) {
        case FieldRefusal::EKind::NotAssignment:
            // The rejected text is in Value; there is no field to name, so Field is not used.
            return Text("FieldNotAssignmentText", {refusal.Value, FieldList()});
        case FieldRefusal::EKind::UnknownField:
            return Text("FieldUnknownText", {refusal.Field, FieldList()});
        case FieldRefusal::EKind::BadValue:
            return Text("FieldBadValueText",
                        {refusal.Value, refusal.Field, Accepted(refusal.Field)});
    }
    return {};
}

// Wraps the reason with the preset's name: "Stage" with NoSettings fills PresetRefusedText with
// "Stage" and the reason. NotFound is returned unwrapped because its own text already has the
// name, which would otherwise appear twice; an empty name leaves nothing to wrap with.
QString ReasonText(const PresetProblem& problem) {
    const QString reason = Reason(problem);
    if (problem.Preset.isEmpty() || problem.Kind == PresetProblem::EKind::NotFound) return reason;
    return Text("PresetRefusedText", {problem.Preset, reason});
}

// The port goes through QString::number, not the locale, so 9000 stays "9000" and gets no group
// separator.
QString ReasonText(const Services::OscListenFailure& failure) {
    return Text("OscListenFailedText",
                {failure.Address, QString::number(failure.Port), failure.SystemError});
}

QString RetryingText(const Services::OscListenFailure& failure) {
    return Text("OscListenRetryingText",
                {failure.Address, QString::number(failure.Port), failure.SystemError});
}

QString HttpListenFailedText(const QString& address, int port, const QString& systemError) {
    return Text("HttpListenFailedText", {address, QString::number(port), systemError});
}

QString NobodyAdmittedText(const Services::OscSettings& settings) {
    if (!settings.AdmitsNobodyFromLan()) return {};
    if (settings.RefusedClients.isEmpty()) return Text("OscNobodyAdmittedText", {});
    return Text("OscNobodyAdmittedRefusedText", {settings.RefusedClients.join(QStringLiteral(", "))});
}

}  // namespace KelmControl::View
