#include "Services/UnitFields.h"

#include <array>
#include <cmath>

#include "Services/GainDecibels.h"

namespace KelmControl::Services::UnitFields {

using Model::EButtonMode;
using Model::EInputSel;

namespace {

constexpr std::array INPUT_NAMES{"line", "mic", "phantom"};
constexpr std::array MODE_NAMES{"intelligent", "momentary", "latching",
                                "cough",       "always-on", "always-off"};
constexpr std::array TRUE_WORDS{"true", "on", "1"};
constexpr std::array FALSE_WORDS{"false", "off", "0"};

QStringList Listed(const auto& names) {
    QStringList list;
    for (const char* name : names) list << QLatin1String(name);
    return list;
}

bool IsOneOf(const QString& text, const auto& names) {
    for (const char* name : names) {
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

FieldRefusal Refusal(const QString& field, const QString& value) {
    return {FieldRefusal::EKind::BadValue, field, value};
}

}  // namespace

QStringList SettingNames() {
    return {GAIN_DB,
            GAIN_RAW,
            INPUT,
            MANUAL_INPUT,
            TALKBACK_MODE,
            PROGRAM_MODE,
            TALKBACK_MUTES_PROGRAM,
            PROGRAM_MUTES_TALKBACK,
            FEEDBACK_POT_LIMITED,
            CUE_POT_LIMITED};
}

std::optional<QString> CanonicalField(const QString& name) {
    QString folded = name.toLower();
    folded.replace(QLatin1Char('-'), QLatin1Char('_'));
    for (const QString& field : SettingNames()) {
        if (folded == field) return field;
    }
    return std::nullopt;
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
        if (text.compare(QLatin1String(INPUT_NAMES[i]), Qt::CaseInsensitive) == 0) {
            return static_cast<EInputSel>(i);
        }
    }
    return std::nullopt;
}

QString ModeName(EButtonMode mode) {
    const auto index = static_cast<std::size_t>(mode);
    return index < MODE_NAMES.size() ? QLatin1String(MODE_NAMES[index]) : QStringLiteral("invalid");
}

std::optional<EButtonMode> ParseMode(const QString& text) {
    QString word = text;
    word.replace(QLatin1Char('_'), QLatin1Char('-'));
    for (std::size_t i = 0; i < MODE_NAMES.size(); ++i) {
        if (word.compare(QLatin1String(MODE_NAMES[i]), Qt::CaseInsensitive) == 0) {
            return static_cast<EButtonMode>(i);
        }
    }
    return std::nullopt;
}

std::optional<bool> ParseBool(const QString& text) {
    if (IsOneOf(text, TRUE_WORDS)) return true;
    if (IsOneOf(text, FALSE_WORDS)) return false;
    return std::nullopt;
}

QString BoolName(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QStringList AcceptedWords(const QString& field) {
    const QString name = CanonicalField(field).value_or(field);
    if (name == GAIN_DB || name == GAIN_RAW) return {};
    if (name == INPUT) return Listed(INPUT_NAMES);
    if (name == TALKBACK_MODE || name == PROGRAM_MODE) return Listed(MODE_NAMES);
    QStringList words;
    for (std::size_t i = 0; i < TRUE_WORDS.size(); ++i) {
        words << QLatin1String(TRUE_WORDS[i]) << QLatin1String(FALSE_WORDS[i]);
    }
    return words;
}

QString AcceptedValues(const QString& field) {
    const QString name = CanonicalField(field).value_or(field);
    if (name == GAIN_DB) return QStringLiteral("a number of dB from -18 to 18");
    if (name == GAIN_RAW) return QStringLiteral("a step from 0 to 255");
    if (name == INPUT || name == TALKBACK_MODE || name == PROGRAM_MODE) {
        return AcceptedWords(name).join(QLatin1Char('|'));
    }
    return QStringLiteral("true|false, on|off or 1|0");
}

std::optional<FieldRefusal> ParseAssignment(const QString& text, Model::SettingsChange& change) {
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    // Covers both a missing "=" (-1) and an empty field name (0). "input=" does pass, with an
    // empty value that ParseField then refuses, and "a=b=c" gives the field "a" and the value
    // "b=c".
    if (equals <= 0) return FieldRefusal{FieldRefusal::EKind::NotAssignment, {}, text};
    return ParseField(text.left(equals), text.mid(equals + 1), change);
}

std::optional<FieldRefusal> ParseField(const QString& given, const QString& value,
                                       Model::SettingsChange& change) {
    const auto canonical = CanonicalField(given);
    if (!canonical) return FieldRefusal{FieldRefusal::EKind::UnknownField, given, {}};
    const QString& field = *canonical;
    if (field == GAIN_DB) {
        bool ok = false;
        const double db = value.toDouble(&ok);
        if (!ok || !std::isfinite(db) || db < GAIN_MIN_DB || db > GAIN_MAX_DB) {
            return Refusal(field, value);
        }
        change.InputGain = RawFromGainDb(db);
        return std::nullopt;
    }
    if (field == GAIN_RAW) {
        bool ok = false;
        const uint raw = value.toUInt(&ok);
        if (!ok || raw > 255) return Refusal(field, value);
        change.InputGain = static_cast<std::uint8_t>(raw);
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
    std::optional<bool>& flag = field == MANUAL_INPUT             ? change.ManualInputControlEnabled
                                : field == TALKBACK_MUTES_PROGRAM ? change.TalkbackMutesPgm
                                : field == PROGRAM_MUTES_TALKBACK ? change.ProgramMutesTb
                                : field == FEEDBACK_POT_LIMITED   ? change.FeedbackPotLimited
                                                                  : change.CuePotLimited;
    const auto on = ParseBool(value);
    if (!on) return Refusal(field, value);
    flag = *on;
    return std::nullopt;
}

}  // namespace KelmControl::Services::UnitFields
