/*
 * Checks what an operator types for a unit and converts the unit list to and from its stored JSON
 * text. ParseManualUnits passes each entry through ParseUnitAddress and NormaliseManualUnitName,
 * so stored text meets the same rules as typed text. FormatManualUnits writes the canonical
 * address, the form by which reading detects duplicates.
 */
#include "Common/ManualUnits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace KelmControl::Common {

namespace {

const QString ADDRESS_KEY = QStringLiteral("address");
const QString NAME_KEY = QStringLiteral("name");

}  // namespace

std::optional<Platform::HostName> ParseUnitAddress(const QString& text) {
    const auto ipv4 = Platform::ParseIpv4(text.trimmed());
    if (!ipv4) return std::nullopt;
    const bool multicast = (*ipv4 >> 28) == 0xE;
    if (multicast || *ipv4 == 0xFFFFFFFFu || *ipv4 == 0) return std::nullopt;
    return Platform::HostName::FromIpv4(*ipv4);
}

QString NormaliseManualUnitName(const QString& name) {
    QString kept = name;
    for (QChar& c : kept) {
        if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
    }
    kept = kept.trimmed();
    // Trimmed again because the cut may fall just behind a space.
    if (kept.size() > MANUAL_UNIT_NAME_MAX) kept = kept.left(MANUAL_UNIT_NAME_MAX).trimmed();
    return kept;
}

std::vector<ManualUnit> ParseManualUnits(const QString& stored) {
    std::vector<ManualUnit> units;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
    if (!document.isArray()) return units;
    QSet<QString> seen;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject()) continue;
        const QJsonObject entry = value.toObject();
        const auto address = ParseUnitAddress(entry.value(ADDRESS_KEY).toString());
        // The first entry for an address wins, and its name with it.
        if (!address || seen.contains(address->CanonicalName())) continue;
        seen.insert(address->CanonicalName());
        units.push_back({*address, NormaliseManualUnitName(entry.value(NAME_KEY).toString())});
    }
    return units;
}

QString FormatManualUnits(const std::vector<ManualUnit>& units) {
    QJsonArray array;
    for (const ManualUnit& unit : units) {
        QJsonObject entry{{ADDRESS_KEY, unit.address.CanonicalName()}};
        if (!unit.name.isEmpty()) entry.insert(NAME_KEY, unit.name);
        array.append(entry);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

}  // namespace KelmControl::Common
