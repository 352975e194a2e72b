#pragma once

#include <string>

namespace KelmBench {

// One figure against its baseline from the same run, printed as
//   NAME: VALUE (baseline BASE, ratio R; goal G) ok|short
// and, when BENCH_RESULTS names a file, appended there as a tab-separated row.
struct Figure {
    std::string name;
    double value = 0;
    double baseline = 0;
    std::string unit;  // shown after value and baseline
    std::string goal;  // as text, e.g. ">= 0.9x" or "<= 2 %"
    bool ok = false;
    int decimals = 2;
};

void Report(const Figure& figure);

// Ratio value / baseline, 0 when the baseline is 0.
double Ratio(double value, double baseline);

// ".1unit", ".64units": the part of a figure's name that tells the units.
std::string UnitsSuffix(int units);

// True when only seconds of running are wanted (bash bench/run --smoke).
bool Smoke();

}  // namespace KelmBench
