#include "SimCommand.h"

#include <QStringList>
#include <array>
#include <optional>

namespace KelmControl::Tools {
namespace {

// Decides in ParseValue which texts are accepted and how they become a number.
enum class EValueKind { Byte, Input, Mode, Flag };

struct SettingName {
    const char* Name;
    ESimSetting Setting;
    EValueKind Kind;
};

// A new setting needs a row here as well as its ESimSetting value; the text in SimCommandHelp is
// separate and has to be extended by hand.
constexpr std::array SETTINGS{
    SettingName{"gain", ESimSetting::InputGain, EValueKind::Byte},
    SettingName{"input", ESimSetting::InputType, EValueKind::Input},
    SettingName{"manual", ESimSetting::ManualInputControl, EValueKind::Flag},
    SettingName{"program-mode", ESimSetting::ProgramButtonMode, EValueKind::Mode},
    SettingName{"program-mutes-tb", ESimSetting::ProgramMutesTb, EValueKind::Flag},
    SettingName{"program", ESimSetting::ProgramState, EValueKind::Flag},
    SettingName{"talkback-mode", ESimSetting::TalkbackButtonMode, EValueKind::Mode},
    SettingName{"talkback-mutes-pgm", ESimSetting::TalkbackMutesPgm, EValueKind::Flag},
    SettingName{"talkback", ESimSetting::TalkbackState, EValueKind::Flag},
    SettingName{"feedback-limited", ESimSetting::FeedbackPotLimited, EValueKind::Flag},
    SettingName{"cue-limited", ESimSetting::CuePotLimited, EValueKind::Flag},
};

// The position in these lists becomes the command's Value, so "phantom" gives 2. Reordering the
// words would change the setting that is sent to the unit.
constexpr std::array INPUTS{"line", "mic", "phantom"};
constexpr std::array MODES{"intelligent", "momentary", "latching",
                           "cough",       "alwayson",  "alwaysoff"};

// Letter case does not matter here: "Mic" and "mic" both give 1. An unknown word gives nothing.
template <std::size_t N>
std::optional<std::uint32_t> IndexOf(const std::array<const char*, N>& names, const QString& text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (text.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
            return static_cast<std::uint32_t>(i);
        }
    }
    return std::nullopt;
}

// Gives nothing for a text that does not fit the kind; the caller words the message.
std::optional<std::uint32_t> ParseValue(EValueKind kind, const QString& text) {
    switch (kind) {
        case EValueKind::Byte: {
            bool ok = false;
            const uint value = text.toUInt(&ok);
            // toUInt already refuses "-1" and "abc"; the comparison refuses numbers such as 256
            // that do not fit in a byte.
            if (!ok || value > 255) return std::nullopt;
            return value;
        }
        case EValueKind::Input:
            return IndexOf(INPUTS, text);
        case EValueKind::Mode:
            return IndexOf(MODES, text);
        case EValueKind::Flag:
            // Compared exactly, unlike the input and mode words, so "On" is refused.
            if (text == QLatin1String("on") || text == QLatin1String("1")) return 1;
            if (text == QLatin1String("off") || text == QLatin1String("0")) return 0;
            return std::nullopt;
    }
    // Reached only by a kind outside the enumeration, since every case above returns.
    return std::nullopt;
}

}  // namespace

std::variant<SimCommand, QString> ParseSimCommand(const QString& line) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return QStringLiteral("empty command");
    const QString& verb = words[0];
    SimCommand command;
    if (verb == QLatin1String("quit")) {
        if (words.size() != 1) return QStringLiteral("quit takes no arguments");
        command.Kind = SimCommand::EKind::Quit;
        return command;
    }
    if (verb == QLatin1String("silence") || verb == QLatin1String("resume") ||
        verb == QLatin1String("withdraw") || verb == QLatin1String("publish")) {
        if (words.size() != 2) return verb + QStringLiteral(" takes one unit name");
        command.Kind = verb == QLatin1String("silence")    ? SimCommand::EKind::Silence
                       : verb == QLatin1String("resume")   ? SimCommand::EKind::Resume
                       : verb == QLatin1String("withdraw") ? SimCommand::EKind::Withdraw
                                                           : SimCommand::EKind::Publish;
        command.Unit = words[1];
        return command;
    }
    if (verb == QLatin1String("ignore-control")) {
        if (words.size() != 3) return QStringLiteral("usage: ignore-control UNIT COUNT");
        bool ok = false;
        const uint count = words[2].toUInt(&ok);
        if (!ok) return QStringLiteral("bad count '") + words[2] + QLatin1Char('\'');
        command.Kind = SimCommand::EKind::IgnoreControl;
        command.Unit = words[1];
        command.Value = count;
        return command;
    }
    if (verb == QLatin1String("refuse-control")) {
        const auto value =
            words.size() == 3 ? ParseValue(EValueKind::Flag, words[2]) : std::nullopt;
        if (!value) return QStringLiteral("usage: refuse-control UNIT on|off");
        command.Kind = SimCommand::EKind::RefuseControl;
        command.Unit = words[1];
        command.Value = *value;
        return command;
    }
    if (verb == QLatin1String("meter")) {
        const QString usage = QStringLiteral("usage: meter UNIT 0-4|moving");
        if (words.size() != 3) return usage;
        command.Kind = SimCommand::EKind::Meter;
        command.Unit = words[1];
        if (words[2] == QLatin1String("moving")) {
            command.Value = SimCommand::METER_MOVING;
            return command;
        }
        bool ok = false;
        const uint leds = words[2].toUInt(&ok);
        if (!ok || leds > 4) return usage;
        command.Value = leds;
        return command;
    }
    if (verb == QLatin1String("set")) {
        if (words.size() != 4) return QStringLiteral("usage: set UNIT SETTING VALUE");
        for (const auto& setting : SETTINGS) {
            if (words[2] != QLatin1String(setting.Name)) continue;
            const auto value = ParseValue(setting.Kind, words[3]);
            if (!value) return QStringLiteral("bad value '%1' for %2").arg(words[3], words[2]);
            command.Kind = SimCommand::EKind::Set;
            command.Unit = words[1];
            command.Setting = setting.Setting;
            command.Value = *value;
            return command;
        }
        return QStringLiteral("unknown setting '%1'").arg(words[2]);
    }
    return QStringLiteral("unknown command '%1'").arg(verb);
}

QString SimCommandHelp() {
    return QStringLiteral(
        "Control input, one command per line on standard input (end of input quits):\n"
        "  silence UNIT            stop sending anything (received packets are still logged)\n"
        "  resume UNIT             send again\n"
        "  withdraw UNIT           withdraw the unit's DNS-SD instance (with a goodbye)\n"
        "  publish UNIT            publish it again\n"
        "  set UNIT SETTING VALUE  change a setting as if on the unit; a status follows\n"
        "      gain 0-255 | input line|mic|phantom | manual on|off\n"
        "      program-mode MODE | talkback-mode MODE\n"
        "          MODE: intelligent|momentary|latching|cough|alwayson|alwaysoff\n"
        "      program on|off | talkback on|off\n"
        "      program-mutes-tb on|off | talkback-mutes-pgm on|off\n"
        "      feedback-limited on|off | cue-limited on|off\n"
        "  ignore-control UNIT N   ignore the next N SetControl packets (they are still logged)\n"
        "  refuse-control UNIT on|off  ignore every SetControl packet, or take them again\n"
        "  meter UNIT 0-4|moving   hold the meter where it lights that many LEDs, or let it\n"
        "                          move again (a status follows)\n"
        "  quit\n"
        "Replies (\"ok\" or \"error: ...\") go to standard error.\n");
}

}  // namespace KelmControl::Tools
