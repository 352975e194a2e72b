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
#include "Platform/Dispatcher.h"
#include "Platform/Event.h"
#include "Services/ChangeEntry.h"
#include "Services/UnitLease.h"

namespace KelmControl::Services {

// The process's one connection per unit, shared by the panels, OSC and
// presets: the device manager refuses a second connection for an id, so
// every user leases the one connection here instead of opening its own.
// Every change goes through here with its source, so the registry raises the
// change feed: one entry per field once the connection knows the result,
// and one for each change a status shows that nobody here asked for.
// UI thread only.
class UnitRegistry {
public:
    // Opens and starts a new connection (the one Connect of the open); null
    // when the unit cannot be set up.
    using Opener =
        std::function<QCoro::Task<std::shared_ptr<Model::IKelmDevice>>(QString name, QString id)>;

    // Connections made by KelmDevice::CreateNew through the manager, then connected.
    static Opener ManagerOpener(Model::IDeviceManager* manager);

    // The connections raise on the delivery thread; what the feed makes of
    // it is handed to `dispatcher`'s thread.
    explicit UnitRegistry(Opener opener, std::shared_ptr<Platform::IDispatcher> dispatcher =
                                             Platform::Dispatcher::ForCurrentThread());
    ~UnitRegistry();
    UnitRegistry(const UnitRegistry&) = delete;
    UnitRegistry& operator=(const UnitRegistry&) = delete;

    // A lease on the unit's connection, opened on the first lease; later
    // leases share it without connecting again. The lease is itself a
    // connection whose changes come from `source`: its Detach (or its end)
    // gives the lease back, and the last one given back detaches the
    // connection. Null when the unit cannot be opened.
    QCoro::Task<std::shared_ptr<UnitLease>> Acquire(QString name, QString id,
                                                    ChangeSource source);
    // For this window's panels.
    QCoro::Task<std::shared_ptr<UnitLease>> Acquire(QString name, QString id);

    int LeaseCount(const QString& id) const;
    QStringList OpenIds() const;

    // The change feed, raised on the UI thread. Changes from one source to
    // one field that follow each other before the first one's result is
    // known are one entry: before from the first, after and result from the last.
    Platform::Event<ChangeEntry>& OnChange();

    struct Entry;
    struct State;

private:
    Opener m_opener;
    std::shared_ptr<State> m_state;
};

// Tells the callers waiting for a connection that is being opened.
class UnitOpening : public QObject {
    Q_OBJECT
signals:
    void Done();
};

}  // namespace KelmControl::Services
