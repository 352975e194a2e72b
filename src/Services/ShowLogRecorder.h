#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "Platform/Event.h"
#include "Services/ChangeEntry.h"
#include "Services/ShowLog.h"
#include "Services/ShowLogRecent.h"

class QTimer;

namespace KelmControl::Services {

// A change a status showed that this process did not send, with what
// explains it: the entry another process of this machine logged for it, or
// none (it was made elsewhere, and this process logged it so).
struct OutsideChange {
    ChangeEntry Seen;
    std::optional<ChangeEntry> Logged;
};

// When the recorder looks up a change nobody here sent, and when it decides.
struct ShowLogDelays {
    std::chrono::milliseconds Look{250};
    std::chrono::milliseconds Decide{2000};
};

// Records the change feed in the show log. A change this process sent is
// appended at once, on the thread that reports it, so it is in the log
// before anything else happens. A change nobody here sent (source Elsewhere)
// may be another process's, whose entry is written when its result is
// known, about when this process sees the status: it is looked up in the log
// a moment later (OnOutsideChange then tells what was found) and decided a
// little later again, under the log's lock: logged as Elsewhere if still
// nothing explains it, and told again should the answer have changed.
// Lives on the thread that makes it (the UI thread in the window); Record
// may be called from any thread.
class ShowLogRecorder final : public QObject {
public:
    explicit ShowLogRecorder(ShowLog log, ShowLogDelays delays = ShowLogDelays{},
                             QObject* parent = nullptr);
    // Decides every change still waiting, so none is lost at the end of a
    // run; tells nobody.
    ~ShowLogRecorder() override;

    const ShowLog& Log() const { return m_log; }

    // Records every entry `feed` raises from now on, until the recorder goes;
    // the feed outlives it.
    void Follow(Platform::Event<ChangeEntry>& feed);
    // One entry of the change feed. Any thread.
    void Record(const ChangeEntry& entry);
    // Decides the changes waiting now, as the end of a run does.
    void DecideAll();

    // Raised on the recorder's thread.
    Platform::Event<OutsideChange> OnOutsideChange;

private:
    struct Pending {
        ChangeEntry Seen;
        std::optional<ChangeEntry> Told;
        bool WasTold = false;
    };

    void Seen(const ChangeEntry& entry);
    void Look(std::uint64_t id);
    void Decide(std::uint64_t id, bool tell);
    void Report(bool written, const QString& problem);

    const ShowLog m_log;
    const ShowLogDelays m_delays;
    ShowLogRecent m_recent;
    // By arrival; a timer finds its change gone once it was decided.
    std::map<std::uint64_t, Pending> m_pending;
    std::uint64_t m_lastId = 0;
    Platform::Event<ChangeEntry>* m_feed = nullptr;
    Platform::SubscriptionId m_feedSubscription = 0;
    std::mutex m_problemLock;
    QString m_lastProblem;
};

}  // namespace KelmControl::Services
