#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "Model/IDeviceManager.h"
#include "Model/IKelmDevice.h"
#include "Platform/Event.h"
#include "Services/ChangeEntry.h"

namespace KelmControl::Services {

// The process's one connection per unit, shared by the panels, OSC and
// presets: the device manager refuses a second connection for an id, so
// every user leases the one connection here instead of opening its own.
// UI thread only.
class UnitRegistry {
public:
    // Opens and starts a new connection; null when the unit cannot be set up.
    using Opener =
        std::function<QCoro::Task<std::shared_ptr<Model::IKelmDevice>>(QString name, QString id)>;

    // Connections made by KelmDevice::CreateNew through the manager, then connected.
    static Opener ManagerOpener(Model::IDeviceManager* manager);

    explicit UnitRegistry(Opener opener);
    ~UnitRegistry();
    UnitRegistry(const UnitRegistry&) = delete;
    UnitRegistry& operator=(const UnitRegistry&) = delete;

    // A lease on the unit's connection, opened on the first lease. The lease
    // is itself a connection: its Detach (or its end) gives the lease back,
    // and the last one given back detaches the connection. Null when the unit
    // cannot be opened.
    QCoro::Task<std::shared_ptr<Model::IKelmDevice>> Acquire(QString name, QString id);

    int LeaseCount(const QString& id) const;
    // The change feed of the registry's connections, raised on the UI thread.
    Platform::Event<ChangeEntry>& OnChange() { return m_onChange; }
    QStringList OpenIds() const;

    struct Entry;
    struct State;

private:
    Opener m_opener;
    std::shared_ptr<State> m_state;
    Platform::Event<ChangeEntry> m_onChange;
};

// Tells the callers waiting for a connection that is being opened.
class UnitOpening : public QObject {
    Q_OBJECT
signals:
    void Done();
};

}  // namespace KelmControl::Services
