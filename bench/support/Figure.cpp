/*
 * Turns a measured value and its baseline into one printed line and, on request, one row appended
 * to a results file. The verdict comes from the caller in the figure; nothing here compares the
 * value with the goal text.
 */
#include "Figure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KelmBench {

double Ratio(double value, double baseline) { return baseline == 0 ? 0 : value / baseline; }

std::string UnitsSuffix(int units) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of operator+.
    std::string suffix(".");
    suffix.append(std::to_string(units));
    suffix.append(units == 1 ? "unit" : "units");
    return suffix;
}

bool Smoke() {
    const char* smoke = std::getenv("BENCH_SMOKE");
    // Unset, empty and "0" mean false; any other text, even "no", means true.
    return smoke && *smoke && std::strcmp(smoke, "0") != 0;
}

void Report(const Figure& f) {
    const char* unit = f.unit.c_str();
    const char* space = f.unit.empty() ? "" : " ";
    char ratio[32];
    // A zero baseline has no meaningful ratio, so both outputs show a dash instead of the 0 that
    // Ratio returns.
    if (f.baseline == 0) {
        std::snprintf(ratio, sizeof ratio, "-");
    } else {
        std::snprintf(ratio, sizeof ratio, "%.2f", Ratio(f.value, f.baseline));
    }
    std::printf("%s: %.*f%s%s (baseline %.*f%s%s, ratio %s; goal %s) %s\n", f.name.c_str(),
                f.decimals, f.value, space, unit, f.decimals, f.baseline, space, unit, ratio,
                f.goal.c_str(), f.ok ? "ok" : "short");
    std::fflush(stdout);
    if (const char* path = std::getenv("BENCH_RESULTS"); path && *path) {
        if (FILE* out = std::fopen(path, "a")) {
            std::fprintf(out, "%s\t%.*f%s%s\t%.*f%s%s\t%s\t%s\t%s\n", f.name.c_str(), f.decimals,
                         f.value, space, unit, f.decimals, f.baseline, space, unit, ratio,
                         f.goal.c_str(), f.ok ? "ok" : "short");
            std::fclose(out);
        }
    }
}

}  // namespace KelmBench
