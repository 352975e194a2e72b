/*
 * Gives the input types fixed 32-bit values, with zero as Invalid.
 */
#pragma once

#include <cstdint>

namespace KelmControl::ViewModels {

enum class EInputType : std::int32_t {
    Invalid = 0,
    Phantom = 1,
    Mic = 2,
    Line = 3,
};

}  // namespace KelmControl::ViewModels
