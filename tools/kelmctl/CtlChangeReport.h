#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "CtlOptions.h"
#include "Model/EChangeResult.h"

namespace KelmControl::Tools {

// What became of a change at one unit; the same whether kelmctl sent it
// itself or through a running instance.
struct UnitResult {
    QString Name;
    QString Id;
    QString Result;
    int Exit = 0;
};

UnitResult ResultOf(const QString& name, const QString& id, Model::EChangeResult result);

// The sentence for a unit that did not take the change ("what": "the
// press", "preset \"studio\"").
QString FailureText(const UnitResult& result, const QString& what);

// The end of a change to several units: `results` holds one per unit found,
// `given[i]` the text that named the i-th. Adds the missing ones, prints all
// in the order they were named, and gives the exit status with its message
// (4 before 5 before 3); `reportMissing` tells what is missing.
int ReportChange(const CtlOptions& options, const QStringList& given,
                 std::vector<UnitResult> results, const QStringList& missing, const QString& what,
                 const std::function<int()>& reportMissing);

}  // namespace KelmControl::Tools
