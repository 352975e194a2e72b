#pragma once

#include <cstdint>

namespace KelmControl::Model {

// The operator's settings as bit masks over the 64-bit settings word of
// Status and SetControl packets (the meter bits are none of them).
namespace SettingsFields {

constexpr std::uint64_t INPUT_TYPE = 0x03ULL;
constexpr std::uint64_t MANUAL_INPUT_CONTROL = 0x04ULL;
constexpr std::uint64_t INPUT_GAIN = 0xFFULL << 8;
constexpr std::uint64_t TALKBACK_BUTTON_MODE = 0x07ULL << 16;
constexpr std::uint64_t TALKBACK_MUTES_PGM = 1ULL << 19;
constexpr std::uint64_t PROGRAM_BUTTON_MODE = 0x07ULL << 20;
constexpr std::uint64_t PROGRAM_MUTES_TB = 1ULL << 23;
constexpr std::uint64_t FEEDBACK_POT_LIMITED = 1ULL << 24;
constexpr std::uint64_t CUE_POT_LIMITED = 1ULL << 28;
constexpr std::uint64_t TALKBACK_STATE = 1ULL << 62;
constexpr std::uint64_t PROGRAM_STATE = 1ULL << 63;

constexpr std::uint64_t ALL[] = {
    INPUT_TYPE,         MANUAL_INPUT_CONTROL, INPUT_GAIN,       TALKBACK_BUTTON_MODE,
    TALKBACK_MUTES_PGM, PROGRAM_BUTTON_MODE,  PROGRAM_MUTES_TB, FEEDBACK_POT_LIMITED,
    CUE_POT_LIMITED,    TALKBACK_STATE,       PROGRAM_STATE,
};

}  // namespace SettingsFields
}  // namespace KelmControl::Model
