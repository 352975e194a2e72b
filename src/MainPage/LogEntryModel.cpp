#include "MainPage/LogEntryModel.h"

#include <QLocale>
#include <QMap>

#include "Platform/CompositeFormat.h"
#include "Platform/DisplayText.h"
#include "Platform/ResourceLoader.h"
#include "View/ChangeTexts.h"

namespace KelmControl {

namespace {

namespace Texts = View::ChangeTexts;
using Services::ChangeEntry;

QString Text(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

}  // namespace

LogEntryModel::LogEntryModel(QObject* parent) : QAbstractTableModel(parent) {}

void LogEntryModel::Add(const QList<ChangeEntry>& entries) {
    if (entries.isEmpty()) return;
    QList<Row> shown;
    for (const ChangeEntry& entry : entries) {
        const Row row{++m_added, entry};
        m_all.prepend(row);
        if (Passes(entry)) shown.prepend(row);
    }
    if (!shown.isEmpty()) {
        beginInsertRows({}, 0, int(shown.size()) - 1);
        m_shown = shown + m_shown;
        endInsertRows();
    }
    if (m_all.size() <= MAX_ENTRIES) return;
    m_all.resize(MAX_ENTRIES);
    const quint64 oldest = m_all.last().Number;
    qsizetype keep = m_shown.size();
    while (keep > 0 && m_shown[keep - 1].Number < oldest) --keep;
    if (keep < m_shown.size()) {
        beginRemoveRows({}, int(keep), int(m_shown.size()) - 1);
        m_shown.resize(keep);
        endRemoveRows();
    }
}

QList<ChangeEntry> LogEntryModel::Shown() const {
    QList<ChangeEntry> entries;
    entries.reserve(m_shown.size());
    for (const Row& row : m_shown) entries << row.Entry;
    return entries;
}

void LogEntryModel::FilterUnit(const QString& unitId) {
    if (unitId == m_unitId) return;
    m_unitId = unitId;
    Refilter();
}

void LogEntryModel::FilterSource(std::optional<Services::ChangeSource::EKind> kind) {
    if (kind == m_source) return;
    m_source = kind;
    Refilter();
}

QList<std::pair<QString, QString>> LogEntryModel::Units() const {
    QMap<QString, QString> names;  // the newest name of each id
    for (const Row& row : m_all) {
        if (!names.contains(row.Entry.UnitId)) names.insert(row.Entry.UnitId, row.Entry.UnitName);
    }
    QList<std::pair<QString, QString>> units;
    for (auto it = names.begin(); it != names.end(); ++it) units.push_back({it.key(), it.value()});
    std::sort(units.begin(), units.end(), [](const auto& a, const auto& b) {
        const int byName = QString::localeAwareCompare(a.second, b.second);
        return byName != 0 ? byName < 0 : a.first < b.first;
    });
    return units;
}

bool LogEntryModel::Passes(const ChangeEntry& entry) const {
    if (!m_unitId.isEmpty() && entry.UnitId != m_unitId) return false;
    return !m_source || entry.Source.Kind == *m_source;
}

void LogEntryModel::Refilter() {
    beginResetModel();
    m_shown.clear();
    for (const Row& row : m_all) {
        if (Passes(row.Entry)) m_shown << row;
    }
    endResetModel();
}

int LogEntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_shown.size());
}

int LogEntryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LogEntryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_shown.size()) return {};
    const ChangeEntry& entry = m_shown[index.row()].Entry;
    if (role == Qt::ToolTipRole && index.column() == Unit) {
        // The id tells apart units of the same name; escaped, as a tooltip may be rich text.
        return Platform::VisibleToolTip(entry.UnitName + QStringLiteral(" (") + entry.UnitId +
                                        u')');
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case Time:
            return QLocale().toString(entry.Time.toLocalTime(),
                                      QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case Unit:
            return Platform::VisibleText(entry.UnitName);
        case What:
            return Texts::Field(entry.Field);
        case Change:
            return Platform::VisibleText(Platform::FormatComposite(
                Text("LogChangeText"),
                {Texts::Value(entry.Field, entry.Before), Texts::Value(entry.Field, entry.After)}));
        case Source:
            return Platform::VisibleText(Texts::Source(entry.Source));
        case Result:
            return Texts::Result(entry.Result);
        default:
            return {};
    }
}

QVariant LogEntryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case Time:
            return Text("LogTimeHeader");
        case Unit:
            return Text("LogUnitHeader");
        case What:
            return Text("LogWhatHeader");
        case Change:
            return Text("LogChangeHeader");
        case Source:
            return Text("LogSourceHeader");
        case Result:
            return Text("LogResultHeader");
        default:
            return {};
    }
}

}  // namespace KelmControl
