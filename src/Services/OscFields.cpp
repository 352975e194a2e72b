#include "Services/OscFields.h"

#include <cmath>

#include "Services/GainDecibels.h"
#include "Services/OscArguments.h"
#include "Services/UnitFields.h"

namespace KelmControl::Services::OscFields {

namespace {

const QString GAIN_NORM = QStringLiteral("gain_norm");
const QString TALKBACK = QStringLiteral("talkback");
const QString PROGRAM = QStringLiteral("program");

QString OscName(const QString& field) {
    QString name = field;
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    return name;
}

// The tool's name of an OSC field ("talkback_mode" -> its UnitFields name).
QString ToolName(const QString& field) {
    for (const QString& name : UnitFields::SettingNames()) {
        if (OscName(name) == field) return name;
    }
    return {};
}

OscMessage Message(const QString& path, QByteArray type, QVariant value) {
    return OscMessage{path, std::move(type), {std::move(value)}};
}

float GainDb(std::uint8_t raw) {
    return static_cast<float>(ReportedGainDb(raw));
}

float GainNorm(std::uint8_t raw) { return static_cast<float>(raw / 255.0); }

std::optional<bool>* Flag(const QString& field, Model::SettingsChange& change) {
    using namespace UnitFields;
    if (field == TALKBACK) return &change.TalkbackState;
    if (field == PROGRAM) return &change.ProgramState;
    if (field == OscName(MANUAL_INPUT)) return &change.ManualInputControlEnabled;
    if (field == OscName(TALKBACK_MUTES_PROGRAM)) return &change.TalkbackMutesPgm;
    if (field == OscName(PROGRAM_MUTES_TALKBACK)) return &change.ProgramMutesTb;
    if (field == OscName(FEEDBACK_POT_LIMITED)) return &change.FeedbackPotLimited;
    if (field == OscName(CUE_POT_LIMITED)) return &change.CuePotLimited;
    return nullptr;
}

template <typename T>
void Take(std::optional<T>& into, const std::optional<T>& newer) {
    if (newer) into = newer;
}

}  // namespace

QStringList Names() {
    using namespace UnitFields;
    // Built once: every message is checked against it.
    static const QStringList names{OscName(GAIN_DB),
            GAIN_NORM,
            OscName(INPUT),
            OscName(MANUAL_INPUT),
            OscName(TALKBACK_MODE),
            OscName(PROGRAM_MODE),
            OscName(TALKBACK_MUTES_PROGRAM),
            OscName(PROGRAM_MUTES_TALKBACK),
            OscName(FEEDBACK_POT_LIMITED),
            OscName(CUE_POT_LIMITED),
            TALKBACK,
            PROGRAM};
    return names;
}

std::optional<QString> Parse(const QString& field, const OscMessage& message,
                             Model::SettingsChange& change) {
    using namespace UnitFields;
    if (field == OscName(GAIN_DB)) {
        const auto db = OscArguments::Number(message);
        if (!db || *db < GAIN_MIN_DB || *db > GAIN_MAX_DB) {
            return QStringLiteral("takes f (or i, s): ") + AcceptedValues(GAIN_DB);
        }
        change.InputGain = RawFromGainDb(*db);
        return std::nullopt;
    }
    if (field == GAIN_NORM) {
        const auto norm = OscArguments::Number(message);
        if (!norm || *norm < 0.0 || *norm > 1.0) return QStringLiteral("takes f: 0 to 1");
        change.InputGain = static_cast<std::uint8_t>(std::lround(*norm * 255.0));
        return std::nullopt;
    }
    if (std::optional<bool>* flag = Flag(field, change)) {
        const auto on = OscArguments::Switch(message);
        if (!on) {
            return QStringLiteral(
                "takes i 1 or 0, f (above 0.5 is on), T or F, or s \"on\" or \"off\"");
        }
        *flag = *on;
        return std::nullopt;
    }
    const QString name = ToolName(field);
    const auto word = OscArguments::Word(message);
    if (name.isEmpty() || !word || ParseField(name, *word, change).has_value()) {
        return QStringLiteral("takes s: ") + AcceptedValues(name);
    }
    return std::nullopt;
}

std::vector<OscMessage> StateMessages(const QString& base, const UnitSnapshot& now,
                                      const std::optional<UnitSnapshot>& before) {
    using namespace UnitFields;
    std::vector<OscMessage> messages;
    const auto add = [&](bool changed, const QString& field, QByteArray type, QVariant value) {
        if (before && !changed) return;
        messages.push_back(Message(base + field, std::move(type), std::move(value)));
    };
    const UnitSnapshot b = before.value_or(UnitSnapshot{});
    add(now.Alive != b.Alive, QStringLiteral("alive"), "i", int(now.Alive));
    add(now.InputGain != b.InputGain, OscName(GAIN_DB), "f", GainDb(now.InputGain));
    add(now.InputGain != b.InputGain, GAIN_NORM, "f", GainNorm(now.InputGain));
    add(now.InputType != b.InputType, OscName(INPUT), "s", InputName(now.InputType));
    add(now.ManualInputControlEnabled != b.ManualInputControlEnabled, OscName(MANUAL_INPUT), "i",
        int(now.ManualInputControlEnabled));
    add(now.TalkbackButtonMode != b.TalkbackButtonMode, OscName(TALKBACK_MODE), "s",
        ModeName(now.TalkbackButtonMode));
    add(now.ProgramButtonMode != b.ProgramButtonMode, OscName(PROGRAM_MODE), "s",
        ModeName(now.ProgramButtonMode));
    add(now.TalkbackMutesPgm != b.TalkbackMutesPgm, OscName(TALKBACK_MUTES_PROGRAM), "i",
        int(now.TalkbackMutesPgm));
    add(now.ProgramMutesTb != b.ProgramMutesTb, OscName(PROGRAM_MUTES_TALKBACK), "i",
        int(now.ProgramMutesTb));
    add(now.FeedbackPotLimited != b.FeedbackPotLimited, OscName(FEEDBACK_POT_LIMITED), "i",
        int(now.FeedbackPotLimited));
    add(now.CuePotLimited != b.CuePotLimited, OscName(CUE_POT_LIMITED), "i",
        int(now.CuePotLimited));
    add(now.TalkbackState != b.TalkbackState, TALKBACK, "i", int(now.TalkbackState));
    add(now.ProgramState != b.ProgramState, PROGRAM, "i", int(now.ProgramState));
    add(now.FirmwareVersion != b.FirmwareVersion, QStringLiteral("firmware"), "s",
        now.FirmwareVersion);
    if (!before) {
        messages.push_back(
            Message(base + QStringLiteral("meter"), "i", static_cast<int>(now.MeterLevel)));
    }
    return messages;
}

std::vector<OscMessage> ChangeMessages(const QString& base, const UnitSnapshot& now,
                                       const Model::SettingsChange& change) {
    using namespace UnitFields;
    std::vector<OscMessage> messages;
    const auto add = [&](bool set, const QString& field, QByteArray type, QVariant value) {
        if (set) messages.push_back(Message(base + field, std::move(type), std::move(value)));
    };
    add(change.InputGain.has_value(), OscName(GAIN_DB), "f", GainDb(now.InputGain));
    add(change.InputGain.has_value(), GAIN_NORM, "f", GainNorm(now.InputGain));
    add(change.InputType.has_value(), OscName(INPUT), "s", InputName(now.InputType));
    add(change.ManualInputControlEnabled.has_value(), OscName(MANUAL_INPUT), "i",
        int(now.ManualInputControlEnabled));
    add(change.TalkbackButtonMode.has_value(), OscName(TALKBACK_MODE), "s",
        ModeName(now.TalkbackButtonMode));
    add(change.ProgramButtonMode.has_value(), OscName(PROGRAM_MODE), "s",
        ModeName(now.ProgramButtonMode));
    add(change.TalkbackMutesPgm.has_value(), OscName(TALKBACK_MUTES_PROGRAM), "i",
        int(now.TalkbackMutesPgm));
    add(change.ProgramMutesTb.has_value(), OscName(PROGRAM_MUTES_TALKBACK), "i",
        int(now.ProgramMutesTb));
    add(change.FeedbackPotLimited.has_value(), OscName(FEEDBACK_POT_LIMITED), "i",
        int(now.FeedbackPotLimited));
    add(change.CuePotLimited.has_value(), OscName(CUE_POT_LIMITED), "i", int(now.CuePotLimited));
    add(change.TalkbackState.has_value(), TALKBACK, "i", int(now.TalkbackState));
    add(change.ProgramState.has_value(), PROGRAM, "i", int(now.ProgramState));
    return messages;
}

void Merge(Model::SettingsChange& into, const Model::SettingsChange& newer) {
    Take(into.InputGain, newer.InputGain);
    Take(into.InputType, newer.InputType);
    Take(into.ManualInputControlEnabled, newer.ManualInputControlEnabled);
    Take(into.ProgramButtonMode, newer.ProgramButtonMode);
    Take(into.ProgramMutesTb, newer.ProgramMutesTb);
    Take(into.ProgramState, newer.ProgramState);
    Take(into.TalkbackButtonMode, newer.TalkbackButtonMode);
    Take(into.TalkbackMutesPgm, newer.TalkbackMutesPgm);
    Take(into.TalkbackState, newer.TalkbackState);
    Take(into.FeedbackPotLimited, newer.FeedbackPotLimited);
    Take(into.CuePotLimited, newer.CuePotLimited);
}

}  // namespace KelmControl::Services::OscFields
