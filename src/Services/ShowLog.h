#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "Services/ChangeEntry.h"

namespace KelmControl::Services {

// How large the show log may grow.
struct ShowLogLimits {
    qint64 FileBytes = 10 * 1024 * 1024;
    int Files = 5;  // changes.jsonl and changes.1.jsonl ... changes.4.jsonl
};

// Writes the show log: one JSON line per change (ShowLogLine) appended to
// "changes.jsonl" in its folder, shared by every process of the user. Each
// line is one write(2) to a file opened with O_APPEND, under the folder's
// lock, so lines of two processes never mix and nothing written is lost when
// the process is killed. When a line would take the file past its size the
// files are rotated first (changes.jsonl to changes.1.jsonl and so on; the
// oldest goes), under the same lock. Safe to call from any thread.
class ShowLog {
public:
    // A change seen in a status is the one another process logged when the
    // same unit, field and value were logged this long before it at most.
    static constexpr std::chrono::seconds MATCH_WINDOW{10};

    explicit ShowLog(QString folder, ShowLogLimits limits = ShowLogLimits{});

    const QString& Folder() const { return m_folder; }

    // False when the line could not be written (the folder cannot be made,
    // the disk is full); the reason is in errno's words.
    bool Append(const ChangeEntry& entry, QString* problem = nullptr) const;

    // Under the lock: `lookup` (what explains the change a status showed,
    // ShowLogRecent) and, when nothing does, Append. Of two processes that
    // saw the same change, one logs it. The entry that explains it.
    std::optional<ChangeEntry> AppendUnlessExplained(
        const ChangeEntry& seen, const std::function<std::optional<ChangeEntry>()>& lookup,
        QString* problem = nullptr) const;

    // Whether `logged` is the change a status showed in `seen`: the same
    // unit, field and value, logged at most MATCH_WINDOW before it (or a
    // moment after: the clocks are one, the order of writing is not).
    static bool Explains(const ChangeEntry& logged, const ChangeEntry& seen);

private:
    bool AppendLocked(QByteArray line, QString* problem) const;
    void RotateLocked() const;

    QString m_folder;
    ShowLogLimits m_limits;
};

}  // namespace KelmControl::Services
