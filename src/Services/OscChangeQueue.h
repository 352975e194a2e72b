#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Model/SettingsChange.h"
#include "Model/EChangeResult.h"
#include "Services/OscSettings.h"

namespace KelmControl::Services {

// Changes asked for over OSC, merged per unit and field as the panel merges
// them: while one change of a unit is in flight, later ones wait merged into
// one (the latest value of each field wins) and go out when it has ended.
// With one change in flight per unit, a resend of an older value can never
// follow a newer one. Runs on the UI thread.
class OscChangeQueue {
public:
    // Who asked for a change at most; more askers of one merged change are
    // not acknowledged one by one.
    static constexpr std::size_t MAX_REQUESTERS = 8;

    struct Done {
        QString UnitId;
        Model::SettingsChange Change;
        Model::EChangeResult Result = Model::EChangeResult::Confirmed;
        std::vector<OscTarget> Requesters;
    };
    // Given who asked for it (none for the service's own).
    using Sender = std::function<QCoro::Task<Model::EChangeResult>(
        QString unitId, Model::SettingsChange, std::vector<OscTarget> requesters)>;
    using Reporter = std::function<void(const Done&)>;

    OscChangeQueue(Sender send, Reporter report);
    ~OscChangeQueue();
    OscChangeQueue(const OscChangeQueue&) = delete;
    OscChangeQueue& operator=(const OscChangeQueue&) = delete;

    // `requester` is told the result; none for a change of the service's own
    // (a release when a hold ended).
    void Add(const QString& unitId, const Model::SettingsChange& change,
             const std::optional<OscTarget>& requester);
    // Drops what waits; what is in flight ends unreported.
    void Clear();
    bool IsBusy(const QString& unitId) const;

private:
    struct Unit {
        Model::SettingsChange Pending;
        std::vector<OscTarget> Requesters;
        bool Busy = false;
    };
    struct State {
        Sender Send;
        Reporter Report;
        std::map<QString, Unit> Units;
        // Raised by Clear and the destructor: running loops end unreported.
        std::uint64_t Generation = 0;
        bool Closed = false;
    };
    static QCoro::Task<> Run(std::shared_ptr<State> state, QString unitId);

    std::shared_ptr<State> m_state;
};

}  // namespace KelmControl::Services
