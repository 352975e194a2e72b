#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "Services/UnitSnapshot.h"
#include "Services/UnitWatcher.h"

namespace KelmControl::Tools {

// `watch` through a running instance: turns the states its events bring
// into the lines UnitWatcher gives when kelmctl watches the units itself
// (found, then a status once the unit has told one; alive, info and status
// after that; nothing for a meter alone; lost).
class RemoteWatch {
public:
    using Handler = std::function<void(const Services::UnitChange&)>;

    // `ids` empty: every unit.
    RemoteWatch(QStringList ids, Handler handler);

    // A unit in the instance's table (its snapshot or a "found").
    void Found(const Services::UnitSnapshot& unit);
    void Lost(const QString& id);
    // The unit's whole state after an event that names it.
    void State(const QString& id, const Services::UnitSnapshot& now);

private:
    struct Watched {
        QString Name;
        bool HasState = false;
        Services::UnitSnapshot Last;
    };

    const QStringList m_ids;
    Handler m_handler;
    std::map<QString, Watched> m_watched;
};

}  // namespace KelmControl::Tools
