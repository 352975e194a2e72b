#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "Services/ChangeEntry.h"
#include "Services/ShowLogReader.h"

namespace KelmControl::Testing {

// Every entry of the show log in `folder`, from its start.
inline QList<Services::ChangeEntry> LoggedIn(const QString& folder) {
    Services::ShowLogFollower follower(folder, Services::ShowLogFollower::EStart::Beginning);
    QList<Services::ChangeEntry> all;
    do {
        all += follower.ReadNew();
    } while (follower.HasMore());
    return all;
}

// The unit's entries of `field` from one value to another.
inline QList<Services::ChangeEntry> ChangesOf(const QList<Services::ChangeEntry>& entries,
                                              const QString& unitId, const QString& field,
                                              const QString& before, const QString& after) {
    QList<Services::ChangeEntry> found;
    for (const Services::ChangeEntry& entry : entries) {
        if (entry.UnitId == unitId && entry.Field == field && entry.Before == before &&
            entry.After == after)
            found << entry;
    }
    return found;
}

// One line an entry, for a failure's message.
inline QString Describe(const QList<Services::ChangeEntry>& entries) {
    QStringList lines;
    for (const Services::ChangeEntry& e : entries) {
        lines << e.Field + u' ' + e.Before + QStringLiteral("->") + e.After + u' ' +
                     Services::SourceKindName(e.Source.Kind) + u' ' + e.Source.Detail;
    }
    return lines.join(u'\n');
}

}  // namespace KelmControl::Testing
