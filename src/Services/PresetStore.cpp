/*
 * Stores presets as JSON files and reads them back strictly. Save checks the name and
 * completeness, encodes the settings and replaces the file in one step; Load checks the name and
 * size, then hands the bytes to Decode, which accepts a file only if its format, version and whole
 * set of fields match. Problems come back as values that the caller words. The object holds
 * nothing but the folder path, so each call looks at the disk afresh.
 */
#include "Services/PresetStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>

#include "Services/GainDecibels.h"
#include "Services/UnitFields.h"

namespace KelmControl::Services {

namespace {

const QString SUFFIX = QStringLiteral(".json");
const QString KEY_FORMAT = QStringLiteral("format");
const QString KEY_VERSION = QStringLiteral("version");
const QString KEY_SETTINGS = QStringLiteral("settings");
const QString FORMAT = QStringLiteral("kelm-preset");
// Counted in UTF-16 units as QString::size does, so a character outside the basic plane counts as
// two.
constexpr qsizetype MAX_NAME_LENGTH = 100;
// In bytes: 65536 is still read, 65537 is refused.
constexpr qint64 MAX_FILE_SIZE = 64 * 1024;

// Tests that each field is present, not its value: a switch set to false counts as known. The list
// must match the fields Encode writes, or a missing one would be saved as Encode's fallback.
bool IsComplete(const Model::SettingsChange& s) {
    return s.InputGain && s.InputType && s.ManualInputControlEnabled && s.TalkbackButtonMode &&
           s.ProgramButtonMode && s.TalkbackMutesPgm && s.ProgramMutesTb && s.FeedbackPotLimited &&
           s.CuePotLimited;
}

QString OnOff(bool value) { return value ? QStringLiteral("on") : QStringLiteral("off"); }

PresetProblem Problem(PresetProblem::EKind kind, QString detail = {}) {
    return PresetProblem::Of(kind, std::move(detail));
}

PresetProblem FieldProblem(PresetProblem::EKind kind, const QString& field) {
    PresetProblem problem = Problem(kind);
    problem.Refusal.Field = field;
    return problem;
}

}  // namespace

QString PresetStore::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/presets");
}

PresetStore::PresetStore(QString folder) : m_folder(std::move(folder)) {}

// The name becomes part of a path, so separators are refused to keep the file directly inside the
// folder. The checks run in a fixed order and the first failure is reported: "./a" gives
// NameLeadingDot, "a/b" gives NameSeparator.
std::optional<PresetProblem> PresetStore::CheckName(const QString& name) {
    using EKind = PresetProblem::EKind;
    if (name.isEmpty()) return Problem(EKind::NameEmpty);
    if (name.size() > MAX_NAME_LENGTH) {
        PresetProblem problem = Problem(EKind::NameTooLong);
        problem.Number = MAX_NAME_LENGTH;
        return problem;
    }
    // On Unix a leading dot also hides a file, and List does not ask for hidden files.
    if (name.startsWith(QLatin1Char('.'))) return Problem(EKind::NameLeadingDot);
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\')) return Problem(EKind::NameSeparator);
        // Format characters are invisible, such as the zero-width space, and would allow two names
        // that look identical.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return Problem(EKind::NameControl);
        }
    }
    return std::nullopt;
}

QString PresetStore::PathOf(const QString& name) const { return m_folder + u'/' + name + SUFFIX; }

// The fallbacks only matter to a direct caller with a partial change, who gets them written as if
// they were real settings; Save refuses such a change first.
QByteArray PresetStore::Encode(const Model::SettingsChange& s) {
    using namespace UnitFields;
    const QJsonObject settings{
        {GAIN_DB, GainDbFromRaw(s.InputGain.value_or(0))},
        {INPUT, InputName(s.InputType.value_or(Model::EInputSel::Line))},
        {MANUAL_INPUT, OnOff(s.ManualInputControlEnabled.value_or(false))},
        {TALKBACK_MODE, ModeName(s.TalkbackButtonMode.value_or(Model::EButtonMode::Intelligent))},
        {PROGRAM_MODE, ModeName(s.ProgramButtonMode.value_or(Model::EButtonMode::Intelligent))},
        {TALKBACK_MUTES_PROGRAM, OnOff(s.TalkbackMutesPgm.value_or(false))},
        {PROGRAM_MUTES_TALKBACK, OnOff(s.ProgramMutesTb.value_or(false))},
        {FEEDBACK_POT_LIMITED, OnOff(s.FeedbackPotLimited.value_or(true))},
        {CUE_POT_LIMITED, OnOff(s.CuePotLimited.value_or(true))},
    };
    const QJsonObject root{{KEY_FORMAT, FORMAT}, {KEY_VERSION, VERSION}, {KEY_SETTINGS, settings}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::variant<Model::SettingsChange, PresetProblem> PresetStore::Decode(const QByteArray& bytes) {
    using EKind = PresetProblem::EKind;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return Problem(EKind::NotJson);
    }
    const QJsonObject root = document.object();
    // A missing or non-text format reads as an empty string, which never equals FORMAT, so it
    // needs no test of its own.
    if (root.value(KEY_FORMAT).toString() != FORMAT) return Problem(EKind::NotPreset);
    const QJsonValue version = root.value(KEY_VERSION);
    // JSON numbers are doubles, so 1 and 1.0 both pass. A file with 2 is refused with Detail "2"
    // and Number 1; one with the text "1" is refused with an empty Detail.
    if (!version.isDouble() || version.toDouble() != VERSION) {
        PresetProblem problem =
            Problem(EKind::OtherVersion,
                    version.isDouble() ? QString::number(version.toDouble()) : QString());
        problem.Number = VERSION;
        return problem;
    }
    const QJsonValue settingsValue = root.value(KEY_SETTINGS);
    if (!settingsValue.isObject()) return Problem(EKind::NoSettings);
    const QJsonObject settings = settingsValue.toObject();
    Model::SettingsChange change;
    for (const QString& field : UnitFields::SettingNames()) {
        const QJsonValue value = settings.value(field);
        QString text;
        if (field == UnitFields::GAIN_DB) {
            if (!value.isDouble()) return FieldProblem(EKind::NotANumber, field);
            // Seventeen significant digits reproduce a double exactly, so the text given to
            // ParseField stands for the same number as the file.
            text = QString::number(value.toDouble(), 'g', 17);
        } else {
            // An absent key reads as undefined, so it fails this test just as a value of the wrong
            // type does.
            if (!value.isString()) return FieldProblem(EKind::FieldMissing, field);
            text = value.toString();
        }
        if (auto refusal = UnitFields::ParseField(field, text, change)) {
            PresetProblem problem = Problem(EKind::BadField);
            problem.Refusal = *refusal;
            return problem;
        }
    }
    // The loop above proves that the known fields are there; this one refuses extras, so a stray
    // or misspelled key is reported and not silently ignored.
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        if (!UnitFields::SettingNames().contains(it.key())) {
            PresetProblem problem = Problem(EKind::BadField);
            problem.Refusal = {UnitFields::FieldRefusal::EKind::UnknownField, it.key(), {}};
            return problem;
        }
    }
    return change;
}

std::optional<PresetProblem> PresetStore::Save(const QString& name,
                                               const Model::SettingsChange& settings) const {
    using EKind = PresetProblem::EKind;
    if (auto problem = CheckName(name)) return problem;
    // Must come before Encode, which would fill the gaps with its fallbacks.
    if (!IsComplete(settings)) return Problem(EKind::SettingsUnknown);
    if (!QDir().mkpath(m_folder)) return Problem(EKind::FolderNotCreated, m_folder);
    QSaveFile file(PathOf(name));
    if (!file.open(QIODevice::WriteOnly)) return Problem(EKind::WriteFailed, file.errorString());
    // The result of write is not needed here: QSaveFile remembers a write error and commit then
    // fails.
    file.write(Encode(settings));
    // Until commit succeeds the data sits in a temporary file, so a failed save leaves an earlier
    // preset of that name as it was.
    if (!file.commit()) return Problem(EKind::WriteFailed, file.errorString());
    return std::nullopt;
}

std::variant<Model::SettingsChange, PresetProblem> PresetStore::Load(const QString& name) const {
    using EKind = PresetProblem::EKind;
    // Decode and CheckName do not fill in the preset's name, so every refusal leaves through this
    // helper.
    const auto refused = [&name](PresetProblem problem) {
        problem.Preset = name;
        return problem;
    };
    if (auto problem = CheckName(name)) return refused(*problem);
    QFile file(PathOf(name));
    if (!file.exists()) return refused(Problem(EKind::NotFound, m_folder));
    // Checked before opening, so an oversized file is never read into memory.
    if (file.size() > MAX_FILE_SIZE) return refused(Problem(EKind::FileTooLarge));
    if (!file.open(QIODevice::ReadOnly)) {
        return refused(Problem(EKind::ReadFailed, file.errorString()));
    }
    auto decoded = Decode(file.readAll());
    if (auto* problem = std::get_if<PresetProblem>(&decoded)) return refused(*problem);
    return decoded;
}

QStringList PresetStore::List() const {
    QStringList names;
    const QStringList files =
        QDir(m_folder).entryList({QStringLiteral("*") + SUFFIX}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QString name = file.chopped(SUFFIX.size());
        // CheckName returns a problem or nothing, so this keeps the names Load would accept.
        // Contents are not read, so a listed preset can still be refused on loading.
        if (!CheckName(name)) names << name;
    }
    return names;
}

}  // namespace KelmControl::Services
