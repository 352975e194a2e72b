#include "CtlRemoteWatch.h"

namespace KelmControl::Tools {

namespace {

using Services::UnitChange;
using Services::UnitSnapshot;

bool InfoDiffers(const UnitSnapshot& a, const UnitSnapshot& b) {
    return a.FirmwareVersion != b.FirmwareVersion || a.MulticastAddress != b.MulticastAddress ||
           a.MulticastPort != b.MulticastPort || a.HostName != b.HostName || a.Model != b.Model ||
           a.Name != b.Name;
}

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
    // Nothing worth a line before the unit has told its state.
    if (!watched.HasState && !now.StatusValid) return;
    if (watched.HasState && now.SameBesidesMeter(watched.Last)) return;
    UnitChange::EKind kind = UnitChange::EKind::Status;
    if (watched.HasState && now.Alive != watched.Last.Alive) {
        kind = UnitChange::EKind::Alive;
    } else if (watched.HasState && InfoDiffers(now, watched.Last)) {
        kind = UnitChange::EKind::Info;
    }
    watched.HasState = true;
    watched.Last = now;
    m_handler(UnitChange{kind, id, now.Name, now});
}

}  // namespace KelmControl::Tools
