#pragma once

#include <cstdint>

namespace KelmControl::Model {

enum class EInputSel : std::uint32_t {
    Line = 0,
    Mic = 1,
    Phantom = 2,  // microphone with phantom power
    _NumModes = 3,
};

}  // namespace KelmControl::Model
