/*
 * Keeps records for units at given addresses beside those of an inner monitor, and answers lookups
 * from both.
 */
#include "Services/FixedAddressMonitor.h"

#include "Common/Defs.h"

namespace KelmControl::Services {

Model::DeviceInfoPtr FixedAddressMonitor::AddFixedUnit(const Platform::HostName& address) {
    auto info = std::make_shared<Model::DeviceDiscoveryInformation>(
        address.DisplayName(), address.DisplayName(), QString(), address,
        Common::Defs::DefaultUnicastPort, std::make_shared<Model::AttributeMap>());
    std::lock_guard lock(m_lock);
    // emplace keeps the first record under an id, so a second add with that id returns the record
    // already handed out.
    auto [it, inserted] = m_fixed.emplace(info->Id(), info);
    return it->second;
}

Model::DeviceInfoPtr FixedAddressMonitor::GetInfoFor(const QString& id) const {
    if (auto info = m_inner.GetInfoFor(id)) return info;
    std::lock_guard lock(m_lock);
    const auto it = m_fixed.find(id);
    return it == m_fixed.end() ? nullptr : it->second;
}

}  // namespace KelmControl::Services
