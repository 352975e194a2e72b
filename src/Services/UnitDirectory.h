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
        // Every unit the text fits when it fits more than one (sorted by
        // name, then id); none of them is chosen.
        QList<Model::DeviceInfoPtr> Candidates;
        // In English, naming the candidates and their ids; "" when the text
        // fits one unit or none.
        QString Problem;
    };
    // An id first; otherwise every unit the text fits: its name or the name's
    // address form ("Booth_1" for "Booth 1"), letter case ignored, or a bare
    // IPv4 address for the unit at that address. More than one gives no unit.
    Lookup Find(const QString& text) const;

    // Sorted by name, then id.
    QList<Model::DeviceInfoPtr> Units() const;

    // Raised after the table changed, on the thread the monitor reported on.
    Platform::Event<Platform::EventArgs>& OnChanged() { return m_onChanged; }

    // The name with spaces as "_", as OSC addresses carry it.
    static QString AddressForm(const QString& name);
    // The address form of the unit's name when Find gives this unit for it,
    // the unit's id otherwise (another unit's name or address form is alike).
    QString UniqueAddressForm(const Model::DeviceInfoPtr& unit) const;

    // "Booth 1 (10.0.0.1:41161), Booth_1 (10.0.0.2:41161)": names with
    // control characters made visible.
    static QString DescribeUnits(const QList<Model::DeviceInfoPtr>& units);

private:
    void Store(const Model::DeviceInfoPtr& info);
    void Forget(const QString& id);
    QList<Model::DeviceInfoPtr> Matches(const QString& text) const;

    Model::INetworkMonitor& m_monitor;
    mutable std::mutex m_lock;
    std::map<QString, Model::DeviceInfoPtr> m_units;
    Platform::Event<Platform::EventArgs> m_onChanged;
    Platform::SubscriptionId m_added = 0;
    Platform::SubscriptionId m_updated = 0;
    Platform::SubscriptionId m_removed = 0;
};

}  // namespace KelmControl::Services
