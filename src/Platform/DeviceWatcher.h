#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "Platform/Event.h"

namespace KelmControl::Platform {

enum class DeviceWatcherStatus { Created, Started, EnumerationCompleted, Stopping, Stopped, Aborted };

// One DNS-SD report: property name to value. Texts are QString, the address
// list and the text attributes QStringList.
using DevicePropertySet = QVariantMap;

struct DeviceInformation {
    QString Id;
    DevicePropertySet Properties;
};

enum class DeviceInformationKind { Unknown = 0, AssociationEndpointService = 7 };

// Which DNS-SD stack a watcher uses.
enum class DnssdBackend { Automatic, Daemon, Embedded };

// Browses DNS-SD. Notifications are raised on a worker thread (Avahi's).
class IDeviceWatcher {
public:
    virtual ~IDeviceWatcher() = default;
    virtual DeviceWatcherStatus Status() const = 0;
    // Throws std::runtime_error when the platform refuses.
    virtual void Start() = 0;
    virtual void Stop() = 0;

    virtual Event<DeviceInformation>& Added() = 0;
    virtual Event<DeviceInformation>& Updated() = 0;
    virtual Event<QString>& Removed() = 0;
    virtual Event<EventArgs>& EnumerationCompleted() = 0;
    virtual Event<EventArgs>& Stopped() = 0;
};

}  // namespace KelmControl::Platform
