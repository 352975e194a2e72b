#pragma once

#include <cstdint>

namespace KelmControl::ViewModels {

// The operator's view of a button mode; also the mode of the on-screen button.
enum class EButtonMode : std::int32_t {
    Invalid = 0,
    Intelligent = 1,
    Momentary = 2,
    Latching = 3,
    Cough = 4,
    AlwaysOn = 5,
    AlwaysOff = 6,
};

}  // namespace KelmControl::ViewModels
