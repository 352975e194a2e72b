#include "Services/ShowLogLine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace KelmControl::Services::ShowLogLine {

namespace {

using EKind = ChangeSource::EKind;

constexpr EKind KINDS[] = {EKind::Panel,  EKind::Kelmctl, EKind::Osc,
                           EKind::Preset, EKind::Api,     EKind::Elsewhere};
constexpr Model::EChangeResult RESULTS[] = {
    Model::EChangeResult::Confirmed, Model::EChangeResult::NotConfirmed,
    Model::EChangeResult::NotAnswering, Model::EChangeResult::Refused};

// A text member, or absent when it is missing or not text.
std::optional<QString> Text(const QJsonObject& object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

}  // namespace

QString TimeText(const QDateTime& time) {
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

std::optional<ChangeSource::EKind> ParseSourceKind(const QString& name) {
    for (const EKind kind : KINDS) {
        if (SourceKindName(kind) == name) return kind;
    }
    return std::nullopt;
}

std::optional<Model::EChangeResult> ParseChangeResult(const QString& name) {
    for (const auto result : RESULTS) {
        if (ChangeResultName(result) == name) return result;
    }
    return std::nullopt;
}

QByteArray Format(const ChangeEntry& entry) {
    QJsonObject source{{QStringLiteral("kind"), SourceKindName(entry.Source.Kind)}};
    if (!entry.Source.Detail.isEmpty()) {
        source.insert(QStringLiteral("detail"), entry.Source.Detail);
    }
    if (entry.Source.Kind == EKind::Preset) {
        source.insert(QStringLiteral("via"), SourceKindName(entry.Source.Via));
    }
    const QJsonObject line{{QStringLiteral("time"), TimeText(entry.Time)},
                           {QStringLiteral("unitId"), entry.UnitId},
                           {QStringLiteral("unitName"), entry.UnitName},
                           {QStringLiteral("field"), entry.Field},
                           {QStringLiteral("before"), entry.Before},
                           {QStringLiteral("after"), entry.After},
                           {QStringLiteral("result"), ChangeResultName(entry.Result)},
                           {QStringLiteral("source"), source}};
    // Compact JSON escapes every control character: the line holds no line end.
    return QJsonDocument(line).toJson(QJsonDocument::Compact);
}

std::optional<ChangeEntry> Parse(QByteArrayView line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const auto time = Text(object, QLatin1StringView("time"));
    const auto unitId = Text(object, QLatin1StringView("unitId"));
    const auto unitName = Text(object, QLatin1StringView("unitName"));
    const auto field = Text(object, QLatin1StringView("field"));
    const auto before = Text(object, QLatin1StringView("before"));
    const auto after = Text(object, QLatin1StringView("after"));
    const auto result = Text(object, QLatin1StringView("result"));
    if (!time || !unitId || !unitName || !field || !before || !after || !result) {
        return std::nullopt;
    }
    const QJsonValue sourceValue = object.value(QLatin1StringView("source"));
    if (!sourceValue.isObject()) return std::nullopt;
    const QJsonObject source = sourceValue.toObject();
    const auto kindName = Text(source, QLatin1StringView("kind"));
    if (!kindName) return std::nullopt;

    ChangeEntry entry;
    entry.Time = QDateTime::fromString(*time, Qt::ISODateWithMs);
    const auto kind = ParseSourceKind(*kindName);
    const auto parsedResult = ParseChangeResult(*result);
    if (!entry.Time.isValid() || !kind || !parsedResult || unitId->isEmpty() || field->isEmpty()) {
        return std::nullopt;
    }
    entry.UnitId = *unitId;
    entry.UnitName = *unitName;
    entry.Field = *field;
    entry.Before = *before;
    entry.After = *after;
    entry.Result = *parsedResult;
    entry.Source.Kind = *kind;
    if (source.contains(QLatin1StringView("detail"))) {
        const auto detail = Text(source, QLatin1StringView("detail"));
        if (!detail) return std::nullopt;
        entry.Source.Detail = *detail;
    }
    if (*kind == EKind::Preset) {
        const auto viaName = Text(source, QLatin1StringView("via"));
        const auto via = viaName ? ParseSourceKind(*viaName) : std::nullopt;
        if (!via) return std::nullopt;
        entry.Source.Via = *via;
    }
    return entry;
}

}  // namespace KelmControl::Services::ShowLogLine
