#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <deque>

#include "Services/ChangeEntry.h"

namespace KelmControl::Services {

namespace ShowLogReader {

// The entries with a time at or after `since` near the end of the log,
// newest line first, reading back from the end of the current file (and the
// one before it, should the current one begin after `since`) at most
// `maxBytes`. Lines come in the order their results were known, which may be
// a few seconds off the order of their times: reading goes on for a margin
// past the first older one. Malformed lines are skipped.
QList<ChangeEntry> ReadRecent(const QString& folder, const QDateTime& since, qint64 maxBytes);

// The entries of complete lines in `bytes`, oldest first; malformed lines
// are skipped. What follows the last line end stays in `bytes`.
QList<ChangeEntry> TakeLines(QByteArray& bytes);

}  // namespace ShowLogReader

// Follows the log across rotations: each call of ReadNew returns what was
// appended since the last one, by any process. Keeps the files it reads
// open, so that a file rotated away is still read to its end.
class ShowLogFollower {
public:
    enum class EStart {
        Beginning,  // the whole log, oldest file first
        End,        // only what is appended from now on
    };

    ShowLogFollower(QString folder, EStart start);
    ~ShowLogFollower();
    ShowLogFollower(const ShowLogFollower&) = delete;
    ShowLogFollower& operator=(const ShowLogFollower&) = delete;

    // The new entries, oldest first, from at most about `maxBytes` read;
    // HasMore then says whether there is more to read at once.
    QList<ChangeEntry> ReadNew(qint64 maxBytes = 1 << 20);
    bool HasMore() const { return m_hasMore; }

private:
    struct OpenFile {
        int Fd = -1;
        bool Current = false;  // the file appends go to, when it was opened
    };

    void OpenCurrent(bool atEnd);
    // True when the current file is no longer the one at the log's path.
    bool CurrentWasRotated() const;

    QString m_folder;
    // Oldest first; the last is the current file once it exists.
    std::deque<OpenFile> m_files;
    QByteArray m_partial;
    bool m_hasMore = false;
};

}  // namespace KelmControl::Services
