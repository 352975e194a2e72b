/*
 * Keeps two indexes of the same connections under one lock: entries by id, and a route by endpoint
 * number for records that yield a key. TryAdd and Remove update both while holding the lock, and
 * lookups hand out shared pointers, so a connection found stays alive even if it is removed
 * meanwhile.
 */
#include "ModelImpl/ConcurrentDeviceMap.h"

#include <utility>

namespace KelmControl::ModelImpl {

std::optional<std::uint64_t> ConcurrentDeviceMap::EndpointKey(const Platform::HostName& address,
                                                              QStringView port) {
    if (address.Type() != Platform::HostName::Kind::Ipv4) return std::nullopt;
    // Five digits reach at most 99999, so the sum below cannot overflow before the range check.
    if (port.isEmpty() || port.size() > 5) return std::nullopt;
    std::uint32_t number = 0;
    for (const QChar c : port) {
        if (c < u'0' || c > u'9') return std::nullopt;
        number = number * 10 + static_cast<std::uint32_t>(c.unicode() - u'0');
    }
    if (number > 0xFFFF) return std::nullopt;
    // Widened to 64 bits first so the shift keeps the whole address: 0x0A000001 with port 5000
    // (0x1388) gives 0x0A0000011388.
    return std::uint64_t{address.Ipv4Address()} << 16 | number;
}

bool ConcurrentDeviceMap::TryAdd(const QString& id, Entry entry) {
    const auto key =
        entry.info ? EndpointKey(entry.info->Address(), entry.info->Port()) : std::nullopt;
    std::lock_guard lock(m_lock);
    if (m_entries.contains(id)) return false;
    // An endpoint already routed keeps its first connection; the new one is then found by id only.
    // The device is copied here because the entry is moved from next.
    if (key) m_byEndpoint.try_emplace(*key, entry.device);
    m_entries.insert(id, std::move(entry));
    return true;
}

bool ConcurrentDeviceMap::Remove(const QString& id, const Model::IManagedDevice* device) {
    std::lock_guard lock(m_lock);
    const auto it = m_entries.find(id);
    if (it == m_entries.end() || it->device.get() != device) return false;
    if (const auto key =
            it->info ? EndpointKey(it->info->Address(), it->info->Port()) : std::nullopt) {
        const auto routed = m_byEndpoint.find(*key);
        // The route may belong to another id with the same endpoint, so it goes only when it leads
        // to this connection.
        if (routed != m_byEndpoint.end() && routed->second.get() == device) {
            m_byEndpoint.erase(routed);
        }
    }
    m_entries.erase(it);
    return true;
}

std::shared_ptr<Model::IManagedDevice> ConcurrentDeviceMap::Find(const QString& id) const {
    std::lock_guard lock(m_lock);
    const auto it = m_entries.constFind(id);
    return it == m_entries.constEnd() ? nullptr : it->device;
}

std::shared_ptr<Model::IManagedDevice> ConcurrentDeviceMap::FindByEndpoint(
    std::uint64_t key) const {
    std::lock_guard lock(m_lock);
    const auto it = m_byEndpoint.find(key);
    return it == m_byEndpoint.end() ? nullptr : it->second;
}

std::vector<ConcurrentDeviceMap::Entry> ConcurrentDeviceMap::Snapshot() const {
    std::lock_guard lock(m_lock);
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(m_entries.size()));
    for (const Entry& entry : m_entries) entries.push_back(entry);
    return entries;
}

}  // namespace KelmControl::ModelImpl
