#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Model/DeviceDiscoveryInformation.h"
#include "Model/IManagedDevice.h"
#include "Platform/HostName.h"

namespace KelmControl::ModelImpl {

// The registered connections by id, used from the UI thread, the delivery
// thread and the monitor's prune. Every operation takes the lock only for the
// lookup or the copy; enumeration works on a snapshot, so a connection added
// or removed meanwhile may or may not be visited.
//
// Connections whose record holds an IPv4 address are also found by the
// numbers of that address and port, so routing a datagram builds no text.
class ConcurrentDeviceMap {
public:
    struct Entry {
        std::shared_ptr<Model::IManagedDevice> device;
        Model::DeviceInfoPtr info;
    };

    // The IPv4 address and the port as one number; none for another kind of
    // address or a port that is not a decimal number from 0 to 65535.
    static std::optional<std::uint64_t> EndpointKey(const Platform::HostName& address,
                                                    QStringView port);

    // False, changing nothing, when the id is taken.
    bool TryAdd(const QString& id, Entry entry);
    // Removes the entry only if it holds this very connection, so that a
    // connection that never got registered cannot unregister another.
    bool Remove(const QString& id, const Model::IManagedDevice* device);
    std::shared_ptr<Model::IManagedDevice> Find(const QString& id) const;
    // Allocates nothing.
    std::shared_ptr<Model::IManagedDevice> FindByEndpoint(std::uint64_t key) const;
    std::vector<Entry> Snapshot() const;

private:
    mutable std::mutex m_lock;
    QHash<QString, Entry> m_entries;
    std::unordered_map<std::uint64_t, std::shared_ptr<Model::IManagedDevice>> m_byEndpoint;
};

}  // namespace KelmControl::ModelImpl
