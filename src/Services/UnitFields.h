#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "Model/EButtonMode.h"
#include "Model/EInputSel.h"
#include "Model/SettingsChange.h"

namespace KelmControl::Services {

// The operator's words for a unit's settings, shared by the tool, OSC and presets.
namespace UnitFields {

inline const QString GAIN_DB = QStringLiteral("gain-db");
inline const QString INPUT = QStringLiteral("input");
inline const QString MANUAL_INPUT = QStringLiteral("manual-input");
inline const QString TALKBACK_MODE = QStringLiteral("talkback-mode");
inline const QString PROGRAM_MODE = QStringLiteral("program-mode");
inline const QString TALKBACK_MUTES_PROGRAM = QStringLiteral("talkback-mutes-program");
inline const QString PROGRAM_MUTES_TALKBACK = QStringLiteral("program-mutes-talkback");
inline const QString FEEDBACK_POT_LIMITED = QStringLiteral("feedback-pot-limited");
inline const QString CUE_POT_LIMITED = QStringLiteral("cue-pot-limited");
// The button states: no settings (`set` and presets leave them), but fields
// of the change feed, of OSC and of `press`.
inline const QString TALKBACK = QStringLiteral("talkback");
inline const QString PROGRAM = QStringLiteral("program");

// The fields `set` and presets accept, in the order they are shown.
QStringList SettingNames();

QString InputName(Model::EInputSel input);
std::optional<Model::EInputSel> ParseInput(const QString& text);
QString ModeName(Model::EButtonMode mode);
std::optional<Model::EButtonMode> ParseMode(const QString& text);
std::optional<bool> ParseOnOff(const QString& text);

// The accepted values of a field, in English ("line|mic|phantom").
QString AcceptedValues(const QString& field);
// The words a field accepts ("line", "mic", "phantom"); empty for the gain,
// which takes a number from GAIN_MIN_DB to GAIN_MAX_DB.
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
// The same for a field and a value given apart.
std::optional<FieldRefusal> ParseField(const QString& field, const QString& value,
                                       Model::SettingsChange& change);

}  // namespace UnitFields
}  // namespace KelmControl::Services
