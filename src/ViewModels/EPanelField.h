#pragma once

#include <cstdint>

namespace KelmControl::ViewModels {

// The operator's settings of a panel, as bits, for marking the ones the unit
// has not confirmed.
enum class EPanelField : std::uint32_t {
    None = 0,
    InputGain = 1u << 0,
    InputType = 1u << 1,
    ManualInputControl = 1u << 2,
    ProgramButtonMode = 1u << 3,
    ProgramMutesTb = 1u << 4,
    ProgramState = 1u << 5,
    TalkbackButtonMode = 1u << 6,
    TalkbackMutesPgm = 1u << 7,
    TalkbackState = 1u << 8,
    FeedbackPotLimited = 1u << 9,
    CuePotLimited = 1u << 10,
};

constexpr std::uint32_t FieldBit(EPanelField field) { return static_cast<std::uint32_t>(field); }

}  // namespace KelmControl::ViewModels
