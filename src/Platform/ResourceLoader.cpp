/*
 * Looks up texts by key in a JSON table held in the program's resources. GetSourceString loads the
 * table on its first call and keeps it for later ones; GetString passes the text it finds on to
 * Qt's translation.
 */
#include "Platform/ResourceLoader.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace KelmControl::Platform {

namespace {

QHash<QString, QString> LoadTable() {
    QHash<QString, QString> table;
    QFile file(QStringLiteral(":/Strings.json"));
    // Without the file the table stays empty and every lookup gives a null string.
    if (!file.open(QIODevice::ReadOnly)) return table;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Other value types are skipped, so their keys count as missing.
        if (it.value().isString()) table.insert(it.key(), it.value().toString());
    }
    return table;
}

}  // namespace

QString ResourceLoader::GetSourceString(const QString& key) {
    static const QHash<QString, QString> table = LoadTable();
    const auto it = table.constFind(key);
    return it == table.constEnd() ? QString() : *it;
}

QString ResourceLoader::GetString(const QString& key) {
    const QString source = GetSourceString(key);
    if (source.isNull()) return source;
    return QCoreApplication::translate("Strings", source.toUtf8().constData(),
                                       key.toUtf8().constData());
}

}  // namespace KelmControl::Platform
