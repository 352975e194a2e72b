#include "Services/EnglishReasons.h"

#include "Services/PresetStore.h"

namespace KelmControl::Services {

namespace {

// Quotes inside the text are not escaped, so a text that holds one comes out with three.
QString Quoted(const QString& text) { return u'"' + text + u'"'; }

// Starts with a space because the callers append it straight to a finished sentence.
QString FieldList() {
    return QStringLiteral(" (fields: ") + UnitFields::SettingNames().join(u", ") + u')';
}

QString Reason(const PresetProblem& problem) {
    using EKind = PresetProblem::EKind;
    switch (problem.Kind) {
        case EKind::NameEmpty:
            return QStringLiteral("a preset needs a name");
        case EKind::NameTooLong:
            return QStringLiteral("a preset name has at most ") + QString::number(problem.Number) +
                   QStringLiteral(" characters");
        case EKind::NameLeadingDot:
            return QStringLiteral("a preset name may not begin with a dot");
        case EKind::NameSeparator:
            return QStringLiteral("a preset name may not hold / or \\");
        case EKind::NameControl:
            return QStringLiteral("a preset name may not hold control characters");
        case EKind::SettingsUnknown:
            return QStringLiteral("the unit's settings are not all known");
        case EKind::FolderNotCreated:
            return QStringLiteral("cannot create ") + problem.Detail;
        case EKind::WriteFailed:
        case EKind::ReadFailed:
            return problem.Detail;
        case EKind::Exists:
            return QStringLiteral("preset ") + Quoted(problem.Detail) +
                   QStringLiteral(" exists already; give --force to replace it");
        case EKind::UnitNotOpened:
            return QStringLiteral("the unit cannot be opened");
        case EKind::UnitNotAnswering:
            return QStringLiteral("the unit did not answer");
        case EKind::NotFound:
            return QStringLiteral("no preset ") + Quoted(problem.Preset) + QStringLiteral(" in ") +
                   problem.Detail;
        case EKind::NotRegularFile:
            return QStringLiteral("it is not a regular file");
        case EKind::FileTooLarge:
            return QStringLiteral("the file is larger than ") +
                   QString::number(PresetStore::MAX_FILE_SIZE / 1024) + QStringLiteral(" KiB");
        case EKind::NotJson:
            return QStringLiteral("it is not a JSON object");
        case EKind::NotPreset:
            return QStringLiteral("it is not a preset (no \"format\": \"kelm-preset\")");
        case EKind::OtherVersion:
            return QStringLiteral("it is of version ") +
                   (problem.Detail.isEmpty() ? QStringLiteral("(none)") : problem.Detail) +
                   QStringLiteral("; this program reads version ") +
                   QString::number(problem.Number);
        case EKind::NoSettings:
            return QStringLiteral("it has no \"settings\" object");
        case EKind::NotANumber:
            return Quoted(problem.Refusal.Field) + QStringLiteral(" is not a number");
        case EKind::SettingsEmpty:
            return QStringLiteral("its \"settings\" hold no field");
        case EKind::GainMismatch:
            return QStringLiteral("\"gain_db\" and \"gain_raw\" are different steps; keep one of them");
        case EKind::BadField:
            // A file's stray field is named without the list of fields.
            if (problem.Refusal.Kind == UnitFields::FieldRefusal::EKind::UnknownField) {
                return QStringLiteral("unknown field ") + Quoted(problem.Refusal.Field);
            }
            return EnglishText(problem.Refusal);
    }
    return {};
}

}  // namespace

QString EnglishText(const UnitFields::FieldRefusal& refusal) {
    using EKind = UnitFields::FieldRefusal::EKind;
    switch (refusal.Kind) {
        case EKind::NotAssignment:
            // Value holds the text as it was given, since no field could be split from it.
            return Quoted(refusal.Value) + QStringLiteral(" is not FIELD=VALUE") + FieldList();
        case EKind::UnknownField:
            return QStringLiteral("unknown field ") + Quoted(refusal.Field) + FieldList();
        case EKind::BadValue:
            return QStringLiteral("bad value ") + Quoted(refusal.Value) + QStringLiteral(" for ") +
                   refusal.Field + QStringLiteral(" (accepted: ") +
                   UnitFields::AcceptedValues(refusal.Field) + u')';
    }
    return {};
}

QString EnglishText(const PresetProblem& problem) {
    const QString reason = Reason(problem);
    // Without a name there is nothing to put in front, and the NotFound reason already names the
    // preset. Otherwise a preset A that is not JSON gives: preset "A" refused: it is not a JSON
    // object.
    if (problem.Preset.isEmpty() || problem.Kind == PresetProblem::EKind::NotFound) return reason;
    return QStringLiteral("preset ") + Quoted(problem.Preset) + QStringLiteral(" refused: ") +
           reason;
}

QString EnglishText(const OscListenFailure& failure) {
    return QStringLiteral("OSC cannot listen on ") + failure.Address + u':' +
           QString::number(failure.Port) + QStringLiteral(": ") + failure.SystemError;
}

}  // namespace KelmControl::Services
