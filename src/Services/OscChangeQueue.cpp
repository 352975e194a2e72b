#include "Services/OscChangeQueue.h"

#include <algorithm>

#include "Services/OscFields.h"

namespace KelmControl::Services {

OscChangeQueue::OscChangeQueue(Sender send, Reporter report)
    : m_state(std::make_shared<State>()) {
    m_state->Send = std::move(send);
    m_state->Report = std::move(report);
}

OscChangeQueue::~OscChangeQueue() {
    m_state->Closed = true;
    m_state->Units.clear();
}

void OscChangeQueue::Add(const QString& unitId, const Model::SettingsChange& change,
                         const std::optional<OscTarget>& requester) {
    if (change.IsEmpty()) return;
    Unit& unit = m_state->Units[unitId];
    OscFields::Merge(unit.Pending, change);
    if (requester && unit.Requesters.size() < MAX_REQUESTERS &&
        std::find(unit.Requesters.begin(), unit.Requesters.end(), *requester) ==
            unit.Requesters.end()) {
        unit.Requesters.push_back(*requester);
    }
    if (unit.Busy) return;
    unit.Busy = true;
    Run(m_state, unitId);
}

void OscChangeQueue::Clear() {
    ++m_state->Generation;
    m_state->Units.clear();
}

bool OscChangeQueue::IsBusy(const QString& unitId) const {
    const auto it = m_state->Units.find(unitId);
    return it != m_state->Units.end() && it->second.Busy;
}

QCoro::Task<> OscChangeQueue::Run(std::shared_ptr<State> state, QString unitId) {
    const std::uint64_t generation = state->Generation;
    const auto current = [&]() -> Unit* {
        if (state->Closed || state->Generation != generation) return nullptr;
        const auto it = state->Units.find(unitId);
        return it == state->Units.end() ? nullptr : &it->second;
    };
    while (Unit* unit = current()) {
        if (unit->Pending.IsEmpty()) {
            state->Units.erase(unitId);
            co_return;
        }
        Done done;
        done.UnitId = unitId;
        done.Change = std::exchange(unit->Pending, {});
        done.Requesters = std::exchange(unit->Requesters, {});
        Model::EChangeResult result = Model::EChangeResult::Refused;
        try {
            result = co_await state->Send(unitId, done.Change, done.Requesters);
        } catch (...) {
            // A task nobody awaits loses its exception: report it as a failed send.
        }
        if (!current()) co_return;
        done.Result = result;
        state->Report(done);
    }
}

}  // namespace KelmControl::Services
