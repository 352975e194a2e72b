#include "CtlUnits.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QJsonArray>

#include "CtlOutput.h"
#include "CtlRun.h"
#include "InterruptSignal.h"
#include "Platform/Clock.h"
#include "Platform/DisplayText.h"
#include "Platform/DnssdBackendChoice.h"

namespace KelmControl::Tools {

namespace {

constexpr std::chrono::milliseconds POLL{50};
// A name is taken once this long has passed since the first unit was found
// (or the whole wait, if shorter), so that a unit of an alike name found a
// moment later makes it ambiguous instead of being missed. Counted from the
// first unit, not from the start: a run right after another on this host
// hears its first answers a second late (the units answered the other run
// just before and do not repeat themselves at once). An id is taken at once.
constexpr std::chrono::milliseconds NAME_SETTLE{1000};

}  // namespace

std::chrono::milliseconds Ms(double seconds) {
    return std::chrono::milliseconds(static_cast<qint64>(seconds * 1000.0));
}

QCoro::Task<UnitSearch> FindUnits(const CtlOptions& options, Services::Engine& engine,
                                  QStringList names, bool all,
                                  std::optional<std::chrono::milliseconds> wait) {
    QElapsedTimer elapsed;
    elapsed.start();
    QElapsedTimer sinceFirstUnit;
    QStringList wanted = names;
    for (const QString& unit : options.Expect) {
        if (!wanted.contains(unit)) wanted << unit;
    }
    UnitSearch search;
    for (;;) {
        search.Found.clear();
        search.Missing.clear();
        if (!sinceFirstUnit.isValid() && !engine.Directory().Units().isEmpty()) {
            sinceFirstUnit.start();
        }
        const bool settled =
            (sinceFirstUnit.isValid() && sinceFirstUnit.elapsed() >= NAME_SETTLE.count()) ||
            (wait && elapsed.elapsed() >= wait->count());
        for (const QString& text : wanted) {
            const auto lookup = engine.Directory().Find(text);
            if (!lookup.Candidates.isEmpty()) {
                search.Exit = CtlOutput::Fail(
                    EXIT_BAD_ARGUMENTS, lookup.Problem,
                    {{QStringLiteral("candidates"), CtlOutput::UnitsJson(lookup.Candidates)}});
                co_return search;
            }
            if (!lookup.Unit || (!settled && lookup.Unit->Id() != text)) {
                search.Missing << text;
            } else if (names.contains(text) &&
                       std::none_of(search.Found.begin(), search.Found.end(),
                                    [&](const FoundUnit& found) {
                                        return found.Info->Id() == lookup.Unit->Id();
                                    })) {
                // A unit named twice (by name and by id) is changed once.
                search.Found.push_back({text, lookup.Unit});
            }
        }
        const bool everyWanted = search.Missing.isEmpty() && (!all || !options.Expect.isEmpty());
        if (everyWanted || (wait && elapsed.elapsed() >= wait->count())) break;
        if (const int signal = co_await InterruptSignal::Sleep(POLL)) {
            search.Exit = EXIT_SIGNAL_BASE + signal;
            co_return search;
        }
    }
    if (all) {
        for (const auto& info : engine.Directory().Units()) search.Found.push_back({info->Id(), info});
    }
    if (!search.Missing.isEmpty() || all) search.DiscoveryProblem = Platform::CurrentDnssdProblem();
    co_return search;
}

int ReportMissing(const UnitSearch& search, Services::Engine& engine) {
    if (search.Missing.isEmpty()) return EXIT_DONE;
    QJsonArray missing;
    QStringList quoted;
    for (const QString& text : search.Missing) {
        missing.append(text);
        quoted << u'"' + Platform::VisibleText(text) + u'"';
    }
    if (!search.DiscoveryProblem.isEmpty()) {
        return CtlOutput::Fail(EXIT_NETWORK,
                               QStringLiteral("discovery does not work: ") + search.DiscoveryProblem,
                               {{QStringLiteral("missing"), missing}});
    }
    const auto units = engine.Directory().Units();
    const QString there =
        units.isEmpty() ? QStringLiteral("none found") : Services::UnitDirectory::DescribeUnits(units);
    return CtlOutput::Fail(EXIT_NOT_FOUND,
                           (search.Missing.size() == 1 ? QStringLiteral("unit ")
                                                       : QStringLiteral("units ")) +
                               quoted.join(QStringLiteral(", ")) +
                               QStringLiteral(" not found (units: ") + there + u')',
                           {{QStringLiteral("missing"), missing},
                            {QStringLiteral("units"), CtlOutput::UnitsJson(units)}});
}

}  // namespace KelmControl::Tools
