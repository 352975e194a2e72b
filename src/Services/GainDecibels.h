#pragma once

#include <cstdint>

namespace KelmControl::Services {

// The operator's gain figure, -18 to +18 dB, through the panel's percentage
// (raw x 100 / 255.3), so that the tool, OSC and the panel show one number.
constexpr double GAIN_MIN_DB = -18.0;
constexpr double GAIN_MAX_DB = 18.0;

inline double GainDbFromRaw(std::uint8_t raw) {
    const double percent = raw * 100.0 / 255.3;
    return percent * (GAIN_MAX_DB - GAIN_MIN_DB) / 100.0 + GAIN_MIN_DB;
}

// The raw step nearest to `db`; call it with a value inside the range.
inline std::uint8_t RawFromGainDb(double db) {
    const double percent = (db - GAIN_MIN_DB) * 100.0 / (GAIN_MAX_DB - GAIN_MIN_DB);
    const auto g = static_cast<std::int32_t>((percent * 255.3 + 50.0) / 100.0);
    if (g < 0) return 0;
    if (g > 255) return 255;
    return static_cast<std::uint8_t>(g);
}

}  // namespace KelmControl::Services
