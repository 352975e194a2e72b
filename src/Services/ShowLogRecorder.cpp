#include "Services/ShowLogRecorder.h"

#include <QTimer>
#include <QtDebug>

namespace KelmControl::Services {

namespace {

bool SameAnswer(const std::optional<ChangeEntry>& a, const std::optional<ChangeEntry>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->Source == b->Source && a->Time == b->Time);
}

}  // namespace

ShowLogRecorder::ShowLogRecorder(ShowLog log, ShowLogDelays delays, QObject* parent)
    : QObject(parent), m_log(std::move(log)), m_delays(delays), m_recent(m_log.Folder()) {}

ShowLogRecorder::~ShowLogRecorder() {
    if (m_feed) m_feed->Unsubscribe(m_feedSubscription);
    while (!m_pending.empty()) Decide(m_pending.begin()->first, false);
}

void ShowLogRecorder::Follow(Platform::Event<ChangeEntry>& feed) {
    if (m_feed) m_feed->Unsubscribe(m_feedSubscription);
    m_feed = &feed;
    m_feedSubscription = feed.Subscribe([this](void*, const ChangeEntry& entry) { Record(entry); });
}

void ShowLogRecorder::Record(const ChangeEntry& entry) {
    if (entry.Source.Kind != ChangeSource::EKind::Elsewhere) {
        QString problem;
        m_recent.Own(entry);
        Report(m_log.Append(entry, &problem), problem);
        return;
    }
    // The lookups and their timers belong to the recorder's thread. Dropped
    // with the recorder should it go first.
    QMetaObject::invokeMethod(
        this, [this, entry] { Seen(entry); }, Qt::QueuedConnection);
}

void ShowLogRecorder::Seen(const ChangeEntry& entry) {
    const std::uint64_t id = ++m_lastId;
    m_pending.emplace(id, Pending{entry, std::nullopt, false});
    QTimer::singleShot(m_delays.Look, this, [this, id] { Look(id); });
    QTimer::singleShot(m_delays.Decide, this, [this, id] { Decide(id, true); });
}

void ShowLogRecorder::Look(std::uint64_t id) {
    const auto found = m_pending.find(id);
    if (found == m_pending.end()) return;
    Pending& pending = found->second;
    pending.Told = m_recent.Find(pending.Seen);
    pending.WasTold = true;
    const OutsideChange change{pending.Seen, pending.Told};
    OnOutsideChange.Raise(this, change);
}

void ShowLogRecorder::Decide(std::uint64_t id, bool tell) {
    const auto found = m_pending.find(id);
    if (found == m_pending.end()) return;
    const Pending done = std::move(found->second);
    m_pending.erase(found);
    QString problem;
    const auto logged = m_log.AppendUnlessExplained(
        done.Seen,
        [&]() -> std::optional<ChangeEntry> {
            auto explained = m_recent.Find(done.Seen);
            if (!explained) m_recent.Own(done.Seen);
            return explained;
        },
        &problem);
    if (!logged) Report(problem.isEmpty(), problem);
    if (tell && (!done.WasTold || !SameAnswer(done.Told, logged))) {
        OnOutsideChange.Raise(this, OutsideChange{done.Seen, logged});
    }
}

void ShowLogRecorder::DecideAll() {
    // Their timers find them gone.
    while (!m_pending.empty()) Decide(m_pending.begin()->first, true);
}

void ShowLogRecorder::Report(bool written, const QString& problem) {
    std::lock_guard lock(m_problemLock);
    if (written) {
        m_lastProblem.clear();
        return;
    }
    // Once per problem, not once per change.
    if (problem == m_lastProblem) return;
    m_lastProblem = problem;
    qWarning("show log: %s", qUtf8Printable(problem));
}

}  // namespace KelmControl::Services
