#pragma once

#include <QMap>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/HostName.h"

namespace KelmControl::Model {

using AttributeMap = QMap<QString, QString>;
using AttributeMapPtr = std::shared_ptr<const AttributeMap>;

// What one DNS-SD report of a unit turns into. Immutable but for TimeToLive;
// shared by reference between the watcher, the monitor, the manager and the
// connection.
class DeviceDiscoveryInformation {
public:
    static constexpr std::int32_t MaxTimeToLive = 3;

    DeviceDiscoveryInformation(QString hostName, QString instanceName, QString serviceName,
                               Platform::HostName address, QString port,
                               AttributeMapPtr attributes);

    // The address's display text, ":" and the port.
    static QString MakeId(const Platform::HostName& address, const QString& port);

    const QString& Id() const { return m_id; }
    const QString& HostName() const { return m_hostName; }
    const QString& InstanceName() const { return m_instanceName; }
    const QString& ServiceName() const { return m_serviceName; }
    const Platform::HostName& Address() const { return m_address; }
    const QString& Port() const { return m_port; }
    const AttributeMapPtr& Attributes() const { return m_attributes; }
    const std::optional<QString>& VendorId() const { return m_vendorId; }
    const std::optional<QString>& Model() const { return m_model; }

    std::int32_t TimeToLive() const { return m_timeToLive.load(std::memory_order_relaxed); }
    void SetTimeToLive(std::int32_t value) { m_timeToLive.store(value, std::memory_order_relaxed); }

    // Record equality: attribute maps compare by identity, so a fresh report
    // of a known unit never equals the stored record.
    static bool Equal(const DeviceDiscoveryInformation* my,
                      const DeviceDiscoveryInformation* other);
    bool Equals(const DeviceDiscoveryInformation* other) const;
    std::size_t GetHashCode() const;

private:
    QString m_id;
    QString m_hostName;
    QString m_instanceName;
    QString m_serviceName;
    Platform::HostName m_address;
    QString m_port;
    AttributeMapPtr m_attributes;
    std::optional<QString> m_vendorId;
    std::optional<QString> m_model;
    std::atomic<std::int32_t> m_timeToLive{MaxTimeToLive};
};

using DeviceInfoPtr = std::shared_ptr<DeviceDiscoveryInformation>;

}  // namespace KelmControl::Model
