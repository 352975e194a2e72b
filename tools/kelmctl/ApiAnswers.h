#pragma once

#include <QJsonObject>
#include <QString>

#include "ApiClient.h"
#include "CtlChangeReport.h"
#include "Model/SettingsChange.h"
#include "Services/UnitSnapshot.h"

namespace KelmControl::Tools::ApiAnswers {

// A unit as the API gives it (GET /api/v1/units/{id}), for the outputs that
// print a snapshot: the same fields as the JSON it came from.
Services::UnitSnapshot Snapshot(const QJsonObject& unit);

// A change as PATCH takes it: the gain as its step, so nothing is rounded.
QJsonObject ChangeBody(const Model::SettingsChange& change);

// The result and exit status of a change's answer for one unit, as kelmctl
// gives them when it sends the change itself: applied 0, not confirmed and
// not answering 3, no such unit 4, anything else (refused, the instance
// gone or refusing) 5.
UnitResult ChangeResult(const QString& name, const QString& id, const ApiAnswer& answer);

// The same for one unit of a preset's answer, from its "result".
UnitResult PresetResult(const QString& name, const QString& id, const QString& result);

// The exit status of an answer to anything else: 200 gives 0, 404 gives 4,
// 400 gives 2, everything else (no answer included) 5.
int Exit(const ApiAnswer& answer);
// Why an answer is not what was asked for, in English.
QString Problem(const ApiAnswer& answer);

}  // namespace KelmControl::Tools::ApiAnswers
