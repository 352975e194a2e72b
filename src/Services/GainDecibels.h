#pragma once

#include <QString>
#include <cmath>
#include <cstdint>

namespace KelmControl::Services {

// The operator's gain figure, -18 to +18 dB, through the panel's percentage
// (raw x 100 / 255.3), so that the tool, OSC and the panel show one number.
// A unit has 256 steps about 0.141 dB apart; every front end reports the
// step's exact value with two decimals, which maps back to the same step.
constexpr double GAIN_MIN_DB = -18.0;
constexpr double GAIN_MAX_DB = 18.0;

inline double GainDbFromRaw(std::uint8_t raw) {
    const double percent = raw * 100.0 / 255.3;
    return percent * (GAIN_MAX_DB - GAIN_MIN_DB) / 100.0 + GAIN_MIN_DB;
}

// The step whose exact value is nearest to `db` (the higher one of two as
// near); values outside the range give the end steps.
inline std::uint8_t RawFromGainDb(double db) {
    const double exact = (db - GAIN_MIN_DB) * 255.3 / (GAIN_MAX_DB - GAIN_MIN_DB);
    if (!(exact > 0)) return 0;
    if (exact >= 255) return 255;
    const auto below = static_cast<std::uint8_t>(std::floor(exact));
    const auto above = static_cast<std::uint8_t>(below + 1);
    return std::abs(GainDbFromRaw(above) - db) <= std::abs(GainDbFromRaw(below) - db) ? above
                                                                                       : below;
}

// The step's value rounded to two decimals, as JSON and OSC carry it.
inline double ReportedGainDb(std::uint8_t raw) {
    return std::round(GainDbFromRaw(raw) * 100.0) / 100.0;
}

// The same as text ("-3.05"), whatever the locale.
inline QString GainDbText(std::uint8_t raw) { return QString::number(ReportedGainDb(raw), 'f', 2); }

}  // namespace KelmControl::Services
