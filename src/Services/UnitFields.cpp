/*
 * Translates settings between operator text and typed values, in both directions. An assignment is
 * split at its first "=" and handed to ParseField, which picks the target by field name, checks
 * the value and writes one member of the caller's SettingsChange. An empty optional means success
 * there, whereas in the word parsers it means the word was not recognised. A refused assignment
 * leaves the SettingsChange as it was, so several can be gathered into one change.
 */
#include "Services/UnitFields.h"

#include <array>
#include <cmath>

#include "Services/GainDecibels.h"

namespace KelmControl::Services::UnitFields {

using Model::EButtonMode;
using Model::EInputSel;

namespace {

// The position of a word is the numeric value of its EInputSel, because InputName and ParseInput
// cast between the two. "mic" at index 1 therefore stands for the enum value 1, and reordering
// either side alone would change what operators select.
constexpr std::array INPUT_NAMES{"line", "mic", "phantom"};
// Indexed by EButtonMode in the same way, so a new mode needs its word at the matching position.
constexpr std::array MODE_NAMES{"intelligent", "momentary", "latching",
                                "cough",       "always-on", "always-off"};

QStringList Listed(const auto& names) {
    QStringList list;
    for (const char* name : names) list << QLatin1String(name);
    return list;
}

FieldRefusal Refusal(const QString& field, const QString& value) {
    return {FieldRefusal::EKind::BadValue, field, value};
}

}  // namespace

QStringList SettingNames() {
    return {GAIN_DB,
            INPUT,
            MANUAL_INPUT,
            TALKBACK_MODE,
            PROGRAM_MODE,
            TALKBACK_MUTES_PROGRAM,
            PROGRAM_MUTES_TALKBACK,
            FEEDBACK_POT_LIMITED,
            CUE_POT_LIMITED};
}

QString InputName(EInputSel input) {
    // The cast to an unsigned index lets one comparison catch every value outside the table. The
    // resulting "invalid" is not a word ParseInput accepts, so it cannot be read back as a
    // setting.
    const auto index = static_cast<std::size_t>(input);
    return index < INPUT_NAMES.size() ? QLatin1String(INPUT_NAMES[index])
                                      : QStringLiteral("invalid");
}

std::optional<EInputSel> ParseInput(const QString& text) {
    for (std::size_t i = 0; i < INPUT_NAMES.size(); ++i) {
        // The comparison is exact and case-sensitive: "mic" matches, "Mic" and " mic" do not.
        if (text == QLatin1String(INPUT_NAMES[i])) return static_cast<EInputSel>(i);
    }
    return std::nullopt;
}

QString ModeName(EButtonMode mode) {
    const auto index = static_cast<std::size_t>(mode);
    return index < MODE_NAMES.size() ? QLatin1String(MODE_NAMES[index]) : QStringLiteral("invalid");
}

std::optional<EButtonMode> ParseMode(const QString& text) {
    for (std::size_t i = 0; i < MODE_NAMES.size(); ++i) {
        if (text == QLatin1String(MODE_NAMES[i])) return static_cast<EButtonMode>(i);
    }
    return std::nullopt;
}

std::optional<bool> ParseOnOff(const QString& text) {
    if (text == QLatin1String("on")) return true;
    if (text == QLatin1String("off")) return false;
    return std::nullopt;
}

QStringList AcceptedWords(const QString& field) {
    if (field == GAIN_DB) return {};
    if (field == INPUT) return Listed(INPUT_NAMES);
    if (field == TALKBACK_MODE || field == PROGRAM_MODE) return Listed(MODE_NAMES);
    // Reached by the on/off fields, but also by a name that is no field at all; callers must check
    // the name elsewhere.
    return {QStringLiteral("on"), QStringLiteral("off")};
}

QString AcceptedValues(const QString& field) {
    if (field == GAIN_DB) return QStringLiteral("a number of dB from -18 to 18");
    return AcceptedWords(field).join(QLatin1Char('|'));
}

std::optional<FieldRefusal> ParseAssignment(const QString& text, Model::SettingsChange& change) {
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    // Covers both a missing "=" (-1) and an empty field name (0). "input=" does pass, with an
    // empty value that ParseField then refuses, and "a=b=c" gives the field "a" and the value
    // "b=c".
    if (equals <= 0) return FieldRefusal{FieldRefusal::EKind::NotAssignment, {}, text};
    return ParseField(text.left(equals), text.mid(equals + 1), change);
}

std::optional<FieldRefusal> ParseField(const QString& field, const QString& value,
                                       Model::SettingsChange& change) {
    if (field == GAIN_DB) {
        bool ok = false;
        const double db = value.toDouble(&ok);
        // The finiteness test is needed for NaN, which would slip past both range comparisons
        // since each is false for it. Both limits themselves are accepted.
        if (!ok || !std::isfinite(db) || db < GAIN_MIN_DB || db > GAIN_MAX_DB) {
            return Refusal(field, value);
        }
        change.InputGain = RawFromGainDb(db);
        return std::nullopt;
    }
    if (field == INPUT) {
        const auto input = ParseInput(value);
        if (!input) return Refusal(field, value);
        change.InputType = *input;
        return std::nullopt;
    }
    if (field == TALKBACK_MODE || field == PROGRAM_MODE) {
        const auto mode = ParseMode(value);
        if (!mode) return Refusal(field, value);
        (field == TALKBACK_MODE ? change.TalkbackButtonMode : change.ProgramButtonMode) = *mode;
        return std::nullopt;
    }
    // The remaining fields share one on/off path, so the name only selects which optional member
    // to fill.
    std::optional<bool>* flag = field == MANUAL_INPUT ? &change.ManualInputControlEnabled
                                : field == TALKBACK_MUTES_PROGRAM ? &change.TalkbackMutesPgm
                                : field == PROGRAM_MUTES_TALKBACK ? &change.ProgramMutesTb
                                : field == FEEDBACK_POT_LIMITED   ? &change.FeedbackPotLimited
                                : field == CUE_POT_LIMITED        ? &change.CuePotLimited
                                                                  : nullptr;
    // The name is judged before the value, so an unknown field with a bad value is reported as
    // UnknownField.
    if (!flag) return FieldRefusal{FieldRefusal::EKind::UnknownField, field, {}};
    const auto on = ParseOnOff(value);
    if (!on) return Refusal(field, value);
    *flag = *on;
    return std::nullopt;
}

}  // namespace KelmControl::Services::UnitFields
