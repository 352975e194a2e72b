#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "Model/EButtonMode.h"
#include "Model/EInputSel.h"
#include "Model/SettingsChange.h"

namespace KelmControl::Services {

// The operator's words for a unit's settings, shared by the tool, OSC and
// presets: snake_case names (what jq, Python and OSC take without quoting).
namespace UnitFields {

inline const QString GAIN_DB = QStringLiteral("gain_db");
// The unit's own gain step, 0 to 255, beside its value in dB.
inline const QString GAIN_RAW = QStringLiteral("gain_raw");
inline const QString INPUT = QStringLiteral("input");
inline const QString MANUAL_INPUT = QStringLiteral("manual_input");
inline const QString TALKBACK_MODE = QStringLiteral("talkback_mode");
inline const QString PROGRAM_MODE = QStringLiteral("program_mode");
inline const QString TALKBACK_MUTES_PROGRAM = QStringLiteral("talkback_mutes_program");
inline const QString PROGRAM_MUTES_TALKBACK = QStringLiteral("program_mutes_talkback");
inline const QString FEEDBACK_POT_LIMITED = QStringLiteral("feedback_pot_limited");
inline const QString CUE_POT_LIMITED = QStringLiteral("cue_pot_limited");
// The button states: no settings (`set` and presets leave them), but fields
// of the change feed, of OSC and of `press`.
inline const QString TALKBACK = QStringLiteral("talkback");
inline const QString PROGRAM = QStringLiteral("program");

// The fields `set` and presets accept, in the order they are shown.
QStringList SettingNames();

// The field a name stands for, letter case ignored: a name of SettingNames,
// or its kebab-case spelling of release 1.0 ("gain-db"), still accepted in
// this release. None for any other text.
std::optional<QString> CanonicalField(const QString& name);

QString InputName(Model::EInputSel input);
std::optional<Model::EInputSel> ParseInput(const QString& text);
QString ModeName(Model::EButtonMode mode);
// "always-on" and "always_on" alike, letter case ignored.
std::optional<Model::EButtonMode> ParseMode(const QString& text);
// true/false, on/off and 1/0, letter case ignored: the forms JSON, the
// command line and OSC give.
std::optional<bool> ParseBool(const QString& text);
// The one form every output prints: "true" or "false".
QString BoolName(bool value);

// The accepted values of a field, in English ("line|mic|phantom").
QString AcceptedValues(const QString& field);
// The words a field accepts ("line", "mic", "phantom"); empty for the gain
// fields, which take a number (from GAIN_MIN_DB to GAIN_MAX_DB, or 0 to 255).
QStringList AcceptedWords(const QString& field);

// Why an assignment is refused, with what its message names. Each front end
// words it: the window from its string table, the tool and OSC in English
// (EnglishReasons.h).
struct FieldRefusal {
    enum class EKind {
        NotAssignment,  // Value: the whole text, which has no FIELD=
        UnknownField,   // Field
        BadValue,       // Field and Value
    };
    EKind Kind = EKind::BadValue;
    QString Field;
    QString Value;

    friend bool operator==(const FieldRefusal&, const FieldRefusal&) = default;
};

// Adds one FIELD=VALUE to `change`; why when it is refused.
std::optional<FieldRefusal> ParseAssignment(const QString& text, Model::SettingsChange& change);
// The same for a field and a value given apart. A refused value names the
// field as SettingNames spells it.
std::optional<FieldRefusal> ParseField(const QString& field, const QString& value,
                                       Model::SettingsChange& change);

}  // namespace UnitFields
}  // namespace KelmControl::Services
