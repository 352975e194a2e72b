#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

#include "CtlOptions.h"
#include "Model/DeviceDiscoveryInformation.h"
#include "Services/Engine.h"

namespace KelmControl::Tools {

// A unit as the command line named it, and the one found for it.
struct FoundUnit {
    QString Given;
    Model::DeviceInfoPtr Info;
};

struct UnitSearch {
    // In the order given; with --all every unit found, sorted by name.
    std::vector<FoundUnit> Found;
    // Named (or expected) and not found, as given.
    QStringList Missing;
    // Why discovery does not work, when it does not at the end of the search.
    QString DiscoveryProblem;
    // Not 0 when the search itself failed, already told (a name that fits
    // several units, a signal).
    int Exit = 0;
};

// Looks for the named units, or with `all` for every unit, until each named
// unit and every --expect'ed one is found or `wait` ends (none: until a
// signal). With `all` and nothing expected it waits the whole time.
QCoro::Task<UnitSearch> FindUnits(const CtlOptions& options, Services::Engine& engine,
                                  QStringList names, bool all,
                                  std::optional<std::chrono::milliseconds> wait);

// Tells what is missing: exit 5 with the reason when discovery does not
// work, exit 4 naming the missing units and the ones there otherwise.
int ReportMissing(const UnitSearch& search, Services::Engine& engine);

std::chrono::milliseconds Ms(double seconds);

}  // namespace KelmControl::Tools
