#include "MainPage/LogExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "Services/ShowLogLine.h"

namespace KelmControl::LogExport {

namespace {

using Services::ChangeEntry;

QString Quoted(const QString& value) {
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\n') &&
        !value.contains(u'\r')) {
        return value;
    }
    return u'"' + QString(value).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// A name from the network must not run as a spreadsheet formula.
QString Inert(const QString& text) {
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front())) return u'\'' + text;
    return text;
}

}  // namespace

QByteArray Csv(const QList<ChangeEntry>& entries) {
    QString text =
        QStringLiteral("time,unitId,unitName,field,before,after,result,source,detail,via\r\n");
    for (const ChangeEntry& entry : entries) {
        const bool preset = entry.Source.Kind == Services::ChangeSource::EKind::Preset;
        const QStringList values{Services::ShowLogLine::TimeText(entry.Time),
                                 entry.UnitId,
                                 Inert(entry.UnitName),
                                 entry.Field,
                                 entry.Before,
                                 entry.After,
                                 Services::ChangeResultName(entry.Result),
                                 Services::SourceKindName(entry.Source.Kind),
                                 Inert(entry.Source.Detail),
                                 preset ? Services::SourceKindName(entry.Source.Via) : QString()};
        QStringList quoted;
        for (const QString& value : values) quoted << Quoted(value);
        text += quoted.join(u',') + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

QByteArray Json(const QList<ChangeEntry>& entries) {
    QJsonArray array;
    for (const ChangeEntry& entry : entries) {
        array.append(QJsonDocument::fromJson(Services::ShowLogLine::Format(entry)).object());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

}  // namespace KelmControl::LogExport
