#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "Model/DeviceDiscoveryInformation.h"
#include "Services/UnitSnapshot.h"
#include "Services/UnitWatcher.h"

namespace KelmControl::Tools::CtlOutput {

// How errors are written (text or JSON objects) and whether the services'
// own log lines reach standard error (only with --verbose: a run that works
// writes nothing there). Call once, before anything is written.
void Configure(bool json, bool verbose);

void Out(const QString& text);
void OutJson(const QJsonObject& object);
void OutJson(const QJsonArray& array);

// Tells why the command fails and gives its exit status back: "kelmctl:
// TEXT" on standard error, or under --json one line {"error": TEXT, "code":
// CODE, ...extra}.
int Fail(int code, const QString& text, const QJsonObject& extra = {});
// Something wrong that the command lives with (told, exit status unchanged):
// "kelmctl: TEXT", or under --json {"warning": TEXT}.
void Warn(const QString& text);
// A line of what the tool does, with --verbose only.
void Note(const QString& text);

// The fields every output names a unit by: "name" and "id".
QJsonObject UnitJson(const QString& name, const QString& id);
QJsonArray UnitsJson(const QList<Model::DeviceInfoPtr>& units);
// "Booth 1 (10.0.0.1:41161)", the name with control characters made visible.
QString UnitText(const QString& name, const QString& id);

// The list entry of a unit: name, id, host, model, firmware, alive (the
// first fields of show too).
QJsonObject ListEntry(const Services::UnitSnapshot& unit);
QString ListTable(const QList<Services::UnitSnapshot>& units);
// Every field as "key: value", one per line.
QString StateText(const Services::UnitSnapshot& unit);
// One line of watch.
QJsonObject WatchJson(const Services::UnitChange& change);
QString WatchText(const Services::UnitChange& change);

}  // namespace KelmControl::Tools::CtlOutput
