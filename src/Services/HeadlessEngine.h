#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

#include "Model/ICommunicator.h"
#include "Model/IDeviceManager.h"
#include "Model/IDiscovery.h"
#include "Model/INetworkMonitor.h"
#include "Services/FixedAddressMonitor.h"
#include "Services/UnitDirectory.h"
#include "Services/UnitRegistry.h"

namespace KelmControl::Services {

// The engine of a front end without a window (the tool, the OSC server): the
// transport, discovery, the monitor, the device manager, and the services on
// them. Build, start and stop it on the main thread.
class HeadlessEngine {
public:
    // On the operator's multicast settings, and on `interfaces` instead of
    // the "multicastInterfaces" setting when any are given.
    explicit HeadlessEngine(QStringList interfaces = {});
    ~HeadlessEngine();
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    // Starts the transport, the manager's timer and discovery.
    QCoro::Task<> Start();
    QCoro::Task<> Stop();

    // The first error the transport reported ("" when none).
    QString NetworkError() const;

    // A unit reached by its address rather than by discovery.
    Model::DeviceInfoPtr AddFixedUnit(const Platform::HostName& address);

    UnitDirectory& Directory() { return *m_directory; }
    UnitRegistry& Registry() { return *m_registry; }
    Model::IDeviceManager& Manager() { return *m_manager; }

private:
    std::unique_ptr<Model::ICommunicator> m_communicator;
    std::unique_ptr<Model::IDiscovery> m_discovery;
    std::unique_ptr<Model::INetworkMonitor> m_monitor;
    std::unique_ptr<FixedAddressMonitor> m_fixedMonitor;
    std::unique_ptr<Model::IDeviceManager> m_manager;
    std::unique_ptr<UnitDirectory> m_directory;
    std::unique_ptr<UnitRegistry> m_registry;
    Platform::SubscriptionId m_errorSubscription = 0;
    mutable std::mutex m_errorLock;
    QString m_networkError;
    bool m_started = false;
};

}  // namespace KelmControl::Services
