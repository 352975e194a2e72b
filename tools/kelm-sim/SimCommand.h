#pragma once

#include <QString>
#include <cstdint>
#include <variant>

namespace KelmControl::Tools {

// A setting of the unit that the control input can change, as if turned on
// the unit itself.
enum class ESimSetting {
    InputGain,
    InputType,
    ManualInputControl,
    ProgramButtonMode,
    ProgramMutesTb,
    ProgramState,
    TalkbackButtonMode,
    TalkbackMutesPgm,
    TalkbackState,
    FeedbackPotLimited,
    CuePotLimited,
};

struct SimCommand {
    enum class EKind {
        Silence,
        Resume,
        Withdraw,
        Publish,
        Set,
        IgnoreControl,
        RefuseControl,
        Meter,
        Quit
    };

    EKind Kind = EKind::Quit;
    // The unit addressed, by name; empty for Quit.
    QString Unit;
    // For Set: the setting and its new value (a number, an enumeration value or 0/1).
    // For IgnoreControl: how many SetControl packets to ignore; for
    // RefuseControl: 1 to refuse every SetControl, 0 to take them again; for
    // Meter: how many LEDs the level lights (0-4), or METER_MOVING.
    ESimSetting Setting = ESimSetting::InputGain;
    std::uint32_t Value = 0;

    static constexpr std::uint32_t METER_MOVING = 0xFFFFFFFF;
};

// One line of the control input: a command, or the reason it was refused.
std::variant<SimCommand, QString> ParseSimCommand(const QString& line);

// The text of --help that describes the control input.
QString SimCommandHelp();

}  // namespace KelmControl::Tools
