#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "Services/UnitSnapshot.h"
#include "Services/UnitWatcher.h"

namespace KelmControl::Tools::CtlOutput {

void Out(const QString& text);
void Error(const QString& text);
void OutJson(const QJsonObject& object);
void OutJson(const QJsonArray& array);

// The list entry of a unit: name, id, host, model, firmware, alive.
QJsonObject ListEntry(const Services::UnitSnapshot& unit);
QString ListTable(const QList<Services::UnitSnapshot>& units);
// Every field as "key: value", one per line.
QString StateText(const Services::UnitSnapshot& unit);
// One line of watch.
QJsonObject WatchJson(const Services::UnitChange& change);
QString WatchText(const Services::UnitChange& change);

}  // namespace KelmControl::Tools::CtlOutput
