#include "Services/ShowLogRecent.h"

#include "Services/ShowLog.h"

namespace KelmControl::Services {

namespace {

// What one lookup reads at most; a flood of more is read by the next ones.
constexpr qint64 CATCH_UP_BYTES = 256 * 1024;
// What is read back when made, at most.
constexpr qint64 SEED_BYTES = 256 * 1024;
// Own entries a failed append never let come back are forgotten beyond this.
constexpr std::size_t MAX_OWN = 1000;

bool Same(const ChangeEntry& a, const ChangeEntry& b) {
    return a.Time == b.Time && a.UnitId == b.UnitId && a.Field == b.Field && a.Before == b.Before &&
           a.After == b.After && a.Result == b.Result && a.Source == b.Source;
}

}  // namespace

ShowLogRecent::ShowLogRecent(QString folder) : m_follower(folder, ShowLogFollower::EStart::End) {
    // Made from the end first, so nothing appended meanwhile is missed (an
    // entry both read back and followed is harmless).
    const QDateTime since = QDateTime::currentDateTime().addSecs(-KEPT.count());
    auto recent = ShowLogReader::ReadRecent(folder, since, SEED_BYTES);
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) Keep(std::move(*it));
}

void ShowLogRecent::Own(const ChangeEntry& entry) {
    std::lock_guard lock(m_ownLock);
    m_own.push_back(entry);
    if (m_own.size() > MAX_OWN) m_own.pop_front();
}

void ShowLogRecent::Keep(ChangeEntry entry) {
    {
        std::lock_guard lock(m_ownLock);
        for (auto it = m_own.begin(); it != m_own.end(); ++it) {
            if (!Same(*it, entry)) continue;
            m_own.erase(it);
            return;
        }
    }
    m_kept.push_back(std::move(entry));
    if (m_kept.size() > MAX_KEPT) m_kept.pop_front();
}

std::optional<ChangeEntry> ShowLogRecent::Find(const ChangeEntry& seen) {
    for (ChangeEntry& entry : m_follower.ReadNew(CATCH_UP_BYTES)) Keep(std::move(entry));
    const QDateTime old = QDateTime::currentDateTime().addSecs(-KEPT.count());
    while (!m_kept.empty() && m_kept.front().Time < old) m_kept.pop_front();
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
        if (ShowLog::Explains(*it, seen)) return *it;
    }
    return std::nullopt;
}

}  // namespace KelmControl::Services
