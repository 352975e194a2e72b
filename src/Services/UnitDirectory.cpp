#include "Services/UnitDirectory.h"

#include <algorithm>

namespace KelmControl::Services {

UnitDirectory::UnitDirectory(Model::INetworkMonitor& monitor) : m_monitor(monitor) {
    m_added = monitor.OnDeviceAdded().Subscribe(
        [this](void*, const Model::DeviceInfoPtr& info) { Store(info); });
    m_updated = monitor.OnDeviceUpdated().Subscribe(
        [this](void*, const Model::DeviceInfoPtr& info) { Store(info); });
    m_removed =
        monitor.OnDeviceRemoved().Subscribe([this](void*, const QString& id) { Forget(id); });
}

UnitDirectory::~UnitDirectory() {
    m_monitor.OnDeviceAdded().Unsubscribe(m_added);
    m_monitor.OnDeviceUpdated().Unsubscribe(m_updated);
    m_monitor.OnDeviceRemoved().Unsubscribe(m_removed);
}

void UnitDirectory::Store(const Model::DeviceInfoPtr& info) {
    if (!info) return;
    {
        std::lock_guard lock(m_lock);
        m_units[info->Id()] = info;
    }
    m_onChanged.Raise(this, {});
}

void UnitDirectory::Forget(const QString& id) {
    {
        std::lock_guard lock(m_lock);
        m_units.erase(id);
    }
    m_onChanged.Raise(this, {});
}

QString UnitDirectory::AddressForm(const QString& name) {
    QString form = name;
    form.replace(QLatin1Char(' '), QLatin1Char('_'));
    return form;
}

UnitDirectory::Lookup UnitDirectory::Find(const QString& text) const {
    std::lock_guard lock(m_lock);
    if (const auto it = m_units.find(text); it != m_units.end()) return {it->second, {}};
    for (const bool addressForm : {false, true}) {
        QList<Model::DeviceInfoPtr> matches;
        for (const auto& [id, info] : m_units) {
            const QString name =
                addressForm ? AddressForm(info->InstanceName()) : info->InstanceName();
            if (name == text) matches << info;
        }
        if (matches.size() == 1) return {matches.first(), {}};
        if (matches.size() > 1) {
            QStringList ids;
            for (const auto& info : matches) ids << info->Id();
            return {nullptr, QStringLiteral("several units are named \"") + text +
                                 QStringLiteral("\"; give one of their ids: ") + ids.join(u", ")};
        }
    }
    return {};
}

QList<Model::DeviceInfoPtr> UnitDirectory::Units() const {
    QList<Model::DeviceInfoPtr> units;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [id, info] : m_units) units << info;
    }
    std::stable_sort(units.begin(), units.end(), [](const auto& a, const auto& b) {
        return a->InstanceName() < b->InstanceName();
    });
    return units;
}

}  // namespace KelmControl::Services
