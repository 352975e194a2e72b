#pragma once

#include <QList>
#include <QString>
#include <map>
#include <mutex>

#include "Model/DeviceDiscoveryInformation.h"
#include "Model/INetworkMonitor.h"

namespace KelmControl::Services {

// The compatible units the monitor currently knows, for looking them up by
// what an operator types. The monitor reports on its worker threads; the
// table is read on any thread under its lock.
class UnitDirectory {
public:
    explicit UnitDirectory(Model::INetworkMonitor& monitor);
    ~UnitDirectory();
    UnitDirectory(const UnitDirectory&) = delete;
    UnitDirectory& operator=(const UnitDirectory&) = delete;

    struct Lookup {
        Model::DeviceInfoPtr Unit;
        // Why there is none: "" when the unit is simply not there.
        QString Problem;
    };
    // By id, then by name, then by name with every space written as "_".
    // Two units of that name give no unit and a problem naming their ids.
    Lookup Find(const QString& text) const;

    // Sorted by name, then id.
    QList<Model::DeviceInfoPtr> Units() const;

    // Raised after the table changed, on the thread the monitor reported on.
    Platform::Event<Platform::EventArgs>& OnChanged() { return m_onChanged; }

    // The name with spaces as "_", as OSC addresses carry it.
    static QString AddressForm(const QString& name);

private:
    void Store(const Model::DeviceInfoPtr& info);
    void Forget(const QString& id);

    Model::INetworkMonitor& m_monitor;
    mutable std::mutex m_lock;
    std::map<QString, Model::DeviceInfoPtr> m_units;
    Platform::Event<Platform::EventArgs> m_onChanged;
    Platform::SubscriptionId m_added = 0;
    Platform::SubscriptionId m_updated = 0;
    Platform::SubscriptionId m_removed = 0;
};

}  // namespace KelmControl::Services
