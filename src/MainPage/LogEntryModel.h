#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <optional>

#include "Services/ChangeEntry.h"

namespace KelmControl {

// The show log's entries as the log view's table: newest first, as many as
// MAX_ENTRIES (the oldest go), filtered by unit and by source. Its texts are
// the operator's words (View::ChangeTexts); a unit's name is the network's,
// shown as plain text.
class LogEntryModel final : public QAbstractTableModel {
public:
    enum EColumn { Time, Unit, What, Change, Source, Result, ColumnCount };
    static constexpr qsizetype MAX_ENTRIES = 20000;

    explicit LogEntryModel(QObject* parent = nullptr);

    // Entries oldest first, as the log holds them.
    void Add(const QList<Services::ChangeEntry>& entries);
    // The unit's id; empty: every unit.
    void FilterUnit(const QString& unitId);
    // Absent: every source.
    void FilterSource(std::optional<Services::ChangeSource::EKind> kind);

    // The entries shown, newest first.
    QList<Services::ChangeEntry> Shown() const;
    // Every unit the entries name, as (id, name) pairs by name.
    QList<std::pair<QString, QString>> Units() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        quint64 Number;  // in the order added
        Services::ChangeEntry Entry;
    };

    bool Passes(const Services::ChangeEntry& entry) const;
    void Refilter();

    QList<Row> m_all;  // newest first
    QList<Row> m_shown;
    quint64 m_added = 0;
    QString m_unitId;
    std::optional<Services::ChangeSource::EKind> m_source;
};

}  // namespace KelmControl
