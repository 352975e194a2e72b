#pragma once

#include <cstdint>

namespace KelmControl::Model {

// The settings or button states of a unit's valid status differ from those
// of its last valid status. Words as SettingsFields masks them.
struct SettingsWordChange {
    std::uint64_t Before = 0;
    std::uint64_t After = 0;
    // The changed fields whose new value is one this connection sent and was
    // waiting to see: the others nobody here asked for.
    std::uint64_t Own = 0;
};

}  // namespace KelmControl::Model
