#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "Model/DeviceDiscoveryInformation.h"
#include "Model/IManagedDevice.h"

namespace KelmControl::ModelImpl {

// The registered connections by id, used from the UI thread, the delivery
// thread and the monitor's prune. Every operation takes the lock only for the
// lookup or the copy; enumeration works on a snapshot, so a connection added
// or removed meanwhile may or may not be visited.
class ConcurrentDeviceMap {
public:
    struct Entry {
        std::shared_ptr<Model::IManagedDevice> device;
        Model::DeviceInfoPtr info;
    };

    // False, changing nothing, when the id is taken.
    bool TryAdd(const QString& id, Entry entry);
    // Removes the entry only if it holds this very connection, so that a
    // connection that never got registered cannot unregister another.
    bool Remove(const QString& id, const Model::IManagedDevice* device);
    std::shared_ptr<Model::IManagedDevice> Find(const QString& id) const;
    std::vector<Entry> Snapshot() const;

private:
    mutable std::mutex m_lock;
    QHash<QString, Entry> m_entries;
};

}  // namespace KelmControl::ModelImpl
