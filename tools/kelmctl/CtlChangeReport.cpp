#include "CtlChangeReport.h"

#include <QJsonArray>

#include "CtlOutput.h"
#include "CtlRun.h"
#include "Platform/DisplayText.h"
#include "Services/ChangeRequest.h"

namespace KelmControl::Tools {

namespace {

using Model::EChangeResult;

// 4 before 5 before 3: a unit that is not there says the most about the run.
int Worst(const std::vector<UnitResult>& results) {
    for (const int code : {EXIT_NOT_FOUND, EXIT_NETWORK, EXIT_NOT_CONFIRMED}) {
        for (const auto& result : results) {
            if (result.Exit == code) return code;
        }
    }
    return EXIT_DONE;
}

void Print(const CtlOptions& options, const std::vector<UnitResult>& results, bool fanOut) {
    if (options.Json) {
        QJsonArray array;
        for (const auto& result : results) {
            QJsonObject entry = CtlOutput::UnitJson(result.Name, result.Id);
            entry.insert(QStringLiteral("result"), result.Result);
            array.append(entry);
        }
        CtlOutput::OutJson(array);
    } else if (fanOut) {
        for (const auto& result : results) {
            CtlOutput::Out(CtlOutput::UnitText(result.Name, result.Id) + QStringLiteral(": ") +
                           result.Result + u'\n');
        }
    }
}

}  // namespace

UnitResult ResultOf(const QString& name, const QString& id, EChangeResult result) {
    const int exit = result == EChangeResult::Confirmed ? EXIT_DONE
                     : result == EChangeResult::Refused ? EXIT_NETWORK
                                                        : EXIT_NOT_CONFIRMED;
    return {name, id, Services::ChangeResultText(result), exit};
}

QString FailureText(const UnitResult& result, const QString& what) {
    const QString unit = QStringLiteral("unit \"") + Platform::VisibleText(result.Name) + u'"';
    if (result.Result == Services::ChangeResultText(EChangeResult::NotConfirmed)) {
        return unit + QStringLiteral(" did not confirm ") + what + QStringLiteral(" in time");
    }
    if (result.Result == Services::ChangeResultText(EChangeResult::NotAnswering)) {
        return unit + QStringLiteral(" did not answer in time; nothing was sent");
    }
    return unit + QStringLiteral(": ") + what + QStringLiteral(" could not be sent");
}

int ReportChange(const CtlOptions& options, const QStringList& given,
                 std::vector<UnitResult> results, const QStringList& missing, const QString& what,
                 const std::function<int()>& reportMissing) {
    const bool fanOut = options.All || options.Units.size() > 1;
    for (const QString& text : missing) {
        if (!options.Units.contains(text)) continue;  // expected only: reported below
        results.push_back({text, {}, QStringLiteral("not found"), EXIT_NOT_FOUND});
    }
    // In the order the units were named.
    if (!options.All) {
        std::vector<UnitResult> ordered;
        for (const QString& named : options.Units) {
            for (qsizetype i = 0; i < given.size(); ++i) {
                if (given[i] == named) ordered.push_back(results[static_cast<std::size_t>(i)]);
            }
            for (const auto& result : results) {
                if (result.Id.isEmpty() && result.Name == named) ordered.push_back(result);
            }
        }
        results = std::move(ordered);
    }
    Print(options, results, fanOut);
    if (!missing.isEmpty()) {
        const int exit = reportMissing();
        if (!options.KeepGoing) {
            CtlOutput::Note(QStringLiteral("nothing was sent (--keep-going sends to the units found)"));
        }
        return exit;
    }
    const int exit = Worst(results);
    if (exit == EXIT_DONE) return EXIT_DONE;
    QStringList failed;
    QJsonArray failedJson;
    for (const auto& result : results) {
        if (result.Exit == EXIT_DONE) continue;
        failed << (fanOut ? CtlOutput::UnitText(result.Name, result.Id) + QStringLiteral(": ") +
                                result.Result
                          : FailureText(result, what));
        QJsonObject entry = CtlOutput::UnitJson(result.Name, result.Id);
        entry.insert(QStringLiteral("result"), result.Result);
        failedJson.append(entry);
    }
    const QString text = fanOut ? what + QStringLiteral(" was not confirmed by every unit (") +
                                      failed.join(QStringLiteral(", ")) + u')'
                                : failed.join(QStringLiteral("; "));
    return CtlOutput::Fail(exit, text, {{QStringLiteral("units"), failedJson}});
}

}  // namespace KelmControl::Tools
