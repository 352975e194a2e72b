/*
 * Modes for a unit's program and talkback buttons; _NumModes counts them, Intelligent included.
 */
#pragma once

#include <cstdint>

namespace KelmControl::Model {

enum class EButtonMode : std::uint32_t {
    Intelligent = 0,
    Momentary = 1,
    Latching = 2,
    Cough = 3,
    AlwaysOn = 4,
    AlwaysOff = 5,
    _NumModes = 6,
};

}  // namespace KelmControl::Model
