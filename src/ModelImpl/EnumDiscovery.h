#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "Model/IDiscovery.h"
#include "Platform/DeviceWatcher.h"

namespace KelmControl::ModelImpl {

// The discovery source: a DNS-SD device watcher for the units' service whose
// reports become discovery records. A refresh stops the watcher; once it has
// stopped, a prune is signalled and a complete new enumeration begins.
class EnumDiscovery final : public Model::IDiscovery {
public:
    using WatcherFactory = std::function<std::unique_ptr<Platform::IDeviceWatcher>(
        const QString& filter, const QStringList& properties,
        Platform::DeviceInformationKind kind)>;

    static inline const QString PROTOCOL_GUID =
        QStringLiteral("{4526e8c1-8aac-4153-9b16-55e86ada0e54}");
    static inline const QString DOMAIN = QStringLiteral("local");
    static inline const QString SERVICE_TYPE = QStringLiteral("_netaudio-cmc");
    static inline const QString NETWORK_PROTOCOL = QStringLiteral("_udp");
    static inline const QString HOSTNAME_PROPERTY = QStringLiteral("System.Devices.Dnssd.HostName");
    static inline const QString SERVICENAME_PROPERTY =
        QStringLiteral("System.Devices.Dnssd.ServiceName");
    static inline const QString INSTANCENAME_PROPERTY =
        QStringLiteral("System.Devices.Dnssd.InstanceName");
    static inline const QString IPADDRESS_PROPERTY = QStringLiteral("System.Devices.IpAddress");
    static inline const QString PORTNUMBER_PROPERTY =
        QStringLiteral("System.Devices.Dnssd.PortNumber");
    static inline const QString TEXTATTRIBUTES_PROPERTY =
        QStringLiteral("System.Devices.Dnssd.TextAttributes");

    // Uses the process-wide DNS-SD back end choice and every network interface.
    EnumDiscovery();
    // The same, limited to the named network interfaces (empty: all).
    explicit EnumDiscovery(QStringList interfaces);
    explicit EnumDiscovery(WatcherFactory factory);
    ~EnumDiscovery() override;

    EnumDiscovery(const EnumDiscovery&) = delete;
    EnumDiscovery& operator=(const EnumDiscovery&) = delete;

    Platform::Event<Model::DeviceInfoPtr>& OnDeviceFound() override { return m_onDeviceFound; }
    Platform::Event<Platform::EventArgs>& OnPrune() override { return m_onPrune; }

    void Start() override;
    void Stop() override;
    void Refresh() override;

private:
    static QString SelectionFilter();
    static QStringList AdditionalProperties();
    static Model::DeviceInfoPtr ExtractDiscoveryInformation(
        const Platform::DevicePropertySet& args);

    void OnDeviceAdded(void* sender, const Platform::DeviceInformation& info);
    void OnDeviceUpdated(void* sender, const Platform::DeviceInformation& info);
    void OnEnumerationCompleted(void* sender, const Platform::EventArgs& args);
    void OnDeviceRemoved(void* sender, const QString& id);
    void OnWatcherStopped(void* sender, const Platform::EventArgs& args);

    std::unique_ptr<Platform::IDeviceWatcher> m_watcher;
    // Written on the UI thread, read on the watcher's thread.
    std::atomic<bool> m_discoveryRunning{false};
    // Orders Stop against the restart after a refresh, so that a Stop racing
    // with the stopped notification cannot leave the watcher running.
    std::mutex m_runMutex;
    Platform::Event<Model::DeviceInfoPtr> m_onDeviceFound;
    Platform::Event<Platform::EventArgs> m_onPrune;
};

}  // namespace KelmControl::ModelImpl
