#pragma once

#include <QString>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>

#include "Services/ChangeEntry.h"
#include "Services/ShowLogReader.h"

namespace KelmControl::Services {

// What every process of the machine logged lately, kept in memory to explain
// the changes a status shows: read back from the log's end once when made,
// then only what was appended since, so that a lookup reads a few new bytes
// at most and can run on the UI thread. The entries this process logged
// itself explain nothing: the unit's keys may set a value twice in a row.
// Used on one thread, but for Own.
class ShowLogRecent {
public:
    // Longer than ShowLog::MATCH_WINDOW and the order of the lines may be off.
    static constexpr std::chrono::seconds KEPT{60};
    static constexpr std::size_t MAX_KEPT = 10000;

    explicit ShowLogRecent(QString folder);

    // After reading what was appended since the last lookup: the newest
    // entry that explains `seen` (ShowLog::Explains).
    std::optional<ChangeEntry> Find(const ChangeEntry& seen);

    // An entry this process is about to log. Any thread.
    void Own(const ChangeEntry& entry);

private:
    void Keep(ChangeEntry entry);

    ShowLogFollower m_follower;
    std::deque<ChangeEntry> m_kept;  // in the order logged
    std::mutex m_ownLock;
    std::deque<ChangeEntry> m_own;  // not yet read back
};

}  // namespace KelmControl::Services
