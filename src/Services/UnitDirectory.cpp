#include "Services/UnitDirectory.h"

#include <algorithm>

#include "Platform/DisplayText.h"
#include "Platform/HostName.h"

namespace KelmControl::Services {

namespace {

bool ByNameThenId(const Model::DeviceInfoPtr& a, const Model::DeviceInfoPtr& b) {
    if (a->InstanceName() != b->InstanceName()) return a->InstanceName() < b->InstanceName();
    return a->Id() < b->Id();
}

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

UnitDirectory::UnitDirectory(Model::INetworkMonitor& monitor) : m_monitor(monitor) {
    m_added = monitor.OnDeviceAdded().Subscribe(
        [this](void*, const Model::DeviceInfoPtr& info) { Store(info); });
    m_updated = monitor.OnDeviceUpdated().Subscribe(
        [this](void*, const Model::DeviceInfoPtr& info) { Store(info); });
    m_removed =
        monitor.OnDeviceRemoved().Subscribe([this](void*, const QString& id) { Forget(id); });
}

// The handlers capture this, so they must be unsubscribed before the object goes.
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

// Under m_lock.
QList<Model::DeviceInfoPtr> UnitDirectory::Matches(const QString& text) const {
    QList<Model::DeviceInfoPtr> matches;
    const bool address = Platform::ParseIpv4(text).has_value();
    for (const auto& [id, info] : m_units) {
        const QString& name = info->InstanceName();
        if (SameText(name, text) || SameText(AddressForm(name), text) ||
            (address && info->Address().CanonicalName() == text)) {
            matches << info;
        }
    }
    std::sort(matches.begin(), matches.end(), ByNameThenId);
    return matches;
}

UnitDirectory::Lookup UnitDirectory::Find(const QString& text) const {
    std::lock_guard lock(m_lock);
    if (const auto it = m_units.find(text); it != m_units.end()) return {it->second, {}, {}};
    const auto matches = Matches(text);
    if (matches.size() == 1) return {matches.first(), {}, {}};
    if (matches.isEmpty()) return {};
    return {nullptr, matches,
            QStringLiteral("several units match \"") + Platform::VisibleText(text) +
                QStringLiteral("\": ") + DescribeUnits(matches) +
                QStringLiteral("; give one of their ids")};
}

QString UnitDirectory::UniqueAddressForm(const Model::DeviceInfoPtr& unit) const {
    const QString form = AddressForm(unit->InstanceName());
    std::lock_guard lock(m_lock);
    if (m_units.count(form) != 0) return unit->Id();
    const auto matches = Matches(form);
    return matches.size() == 1 && matches.first()->Id() == unit->Id() ? form : unit->Id();
}

QString UnitDirectory::DescribeUnits(const QList<Model::DeviceInfoPtr>& units) {
    QStringList names;
    for (const auto& info : units) {
        names << Platform::VisibleText(info->InstanceName()) + QStringLiteral(" (") + info->Id() +
                     u')';
    }
    return names.join(QStringLiteral(", "));
}

QList<Model::DeviceInfoPtr> UnitDirectory::Units() const {
    QList<Model::DeviceInfoPtr> units;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [id, info] : m_units) units << info;
    }
    std::sort(units.begin(), units.end(), ByNameThenId);
    return units;
}

}  // namespace KelmControl::Services
