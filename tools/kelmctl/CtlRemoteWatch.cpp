#include "CtlRemoteWatch.h"

namespace KelmControl::Tools {

namespace {

using Services::UnitChange;
using Services::UnitSnapshot;

}  // namespace

RemoteWatch::RemoteWatch(QStringList ids, Handler handler)
    : m_ids(std::move(ids)), m_handler(std::move(handler)) {}

void RemoteWatch::Found(const UnitSnapshot& unit) {
    if (!m_ids.isEmpty() && !m_ids.contains(unit.Id)) return;
    if (!m_watched.count(unit.Id)) {
        m_watched[unit.Id].Name = unit.Name;
        UnitChange found{UnitChange::EKind::Found, unit.Id, unit.Name, {}};
        found.State.Id = unit.Id;
        found.State.Name = unit.Name;
        found.State.HostName = unit.HostName;
        found.State.Model = unit.Model;
        m_handler(found);
    }
    State(unit.Id, unit);
}

void RemoteWatch::Lost(const QString& id) {
    const auto it = m_watched.find(id);
    if (it == m_watched.end()) return;
    UnitChange lost{UnitChange::EKind::Lost, id, it->second.Name, {}};
    lost.State.Id = id;
    lost.State.Name = it->second.Name;
    m_watched.erase(it);
    m_handler(lost);
}

void RemoteWatch::State(const QString& id, const UnitSnapshot& now) {
    const auto it = m_watched.find(id);
    if (it == m_watched.end()) return;
    Watched& watched = it->second;
    const auto kind = UnitChange::KindOf(watched.HasState ? &watched.Last : nullptr, now);
    if (!kind) return;
    watched.HasState = true;
    watched.Last = now;
    m_handler(UnitChange{*kind, id, now.Name, now});
}

}  // namespace KelmControl::Tools
