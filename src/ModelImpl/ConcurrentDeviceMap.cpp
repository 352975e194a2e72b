#include "ModelImpl/ConcurrentDeviceMap.h"

#include <utility>

namespace KelmControl::ModelImpl {

bool ConcurrentDeviceMap::TryAdd(const QString& id, Entry entry) {
    std::lock_guard lock(m_lock);
    if (m_entries.contains(id)) return false;
    m_entries.insert(id, std::move(entry));
    return true;
}

bool ConcurrentDeviceMap::Remove(const QString& id, const Model::IManagedDevice* device) {
    std::lock_guard lock(m_lock);
    const auto it = m_entries.find(id);
    if (it == m_entries.end() || it->device.get() != device) return false;
    m_entries.erase(it);
    return true;
}

std::shared_ptr<Model::IManagedDevice> ConcurrentDeviceMap::Find(const QString& id) const {
    std::lock_guard lock(m_lock);
    const auto it = m_entries.constFind(id);
    return it == m_entries.constEnd() ? nullptr : it->device;
}

std::vector<ConcurrentDeviceMap::Entry> ConcurrentDeviceMap::Snapshot() const {
    std::lock_guard lock(m_lock);
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(m_entries.size()));
    for (const Entry& entry : m_entries) entries.push_back(entry);
    return entries;
}

}  // namespace KelmControl::ModelImpl
