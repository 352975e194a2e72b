/*
 * Command numbers starting at zero; _NumCommands is their count with Invalid included.
 */
#pragma once

#include <cstdint>

namespace KelmControl::Model {

enum class ECommand : std::uint32_t {
    Invalid = 0,
    Status = 1,
    GetStatus = 2,
    SetControl = 3,
    Info = 4,
    GetInfo = 5,
    _NumCommands = 6,
};

}  // namespace KelmControl::Model
