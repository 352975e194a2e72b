#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

#include "Model/ICommunicator.h"
#include "Model/IDeviceManager.h"
#include "Model/IDiscovery.h"
#include "Model/INetworkMonitor.h"
#include "Platform/Event.h"
#include "Services/ChangeEntry.h"

namespace KelmControl::ModelImpl {
class ManualUnitProber;
class NetworkMonitor;
}  // namespace KelmControl::ModelImpl

namespace KelmControl::Services {

class OscAdvertisement;
class OscService;
class UnitDirectory;
class UnitRegistry;

// What the engine is given instead of reading the settings itself.
struct EngineSettings {
    // Asked at every start of the transport, so a settings change takes effect.
    std::function<Model::MulticastSettings()> Multicast;
    // Discovery keeps to the interfaces it is built with; empty: all.
    QStringList DiscoveryInterfaces;
};

// The whole non-UI graph of one process: the transport, discovery, the network
// monitor with the units added by address, the device manager, the registry
// of connections, the unit directory, the change feed and the OSC service
// with its DNS-SD announcement.
// The window builds its view models on it; kelmctl uses it as it is. Built,
// used and destroyed on the main thread; its members go in the reverse order
// of building, the front ends before the connections they hold and the
// connections before the transport.
class Engine {
public:
    explicit Engine(EngineSettings settings);
    // With a discovery source of the caller's (tests).
    Engine(EngineSettings settings, std::unique_ptr<Model::IDiscovery> discovery);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Starts the transport, the manager's timer and discovery (a front end
    // without a window; the window's main view model does this itself).
    QCoro::Task<> Start();
    // Stops discovery and the transport; harmless when not started.
    QCoro::Task<> Stop();

    // The first error the transport reported ("" when none).
    QString NetworkError() const;

    // A unit reached by its address rather than by discovery, on the control
    // port; `name` empty: "Unit " + the address. Asked for its info until it
    // answers, the same way in every front end.
    Model::DeviceInfoPtr AddUnitByAddress(const Platform::HostName& address,
                                          const QString& name = {});

    Model::ICommunicator& Transport() { return *m_communicator; }
    Model::INetworkMonitor& Monitor();
    Model::IDeviceManager& Manager() { return *m_manager; }
    UnitDirectory& Directory() { return *m_directory; }
    UnitRegistry& Registry() { return *m_registry; }
    OscService& Osc() { return *m_osc; }

    // One entry per change of a unit's settings or button states, raised on
    // the main thread: the changes this process asked for once their result
    // is known, and those a status showed that nobody here sent (Elsewhere).
    Platform::Event<ChangeEntry>& OnChange();

private:
    static void FinishConnections();

    std::unique_ptr<Model::ICommunicator> m_communicator;
    std::unique_ptr<Model::IDiscovery> m_discovery;
    std::unique_ptr<ModelImpl::NetworkMonitor> m_monitor;
    std::unique_ptr<Model::IDeviceManager> m_manager;
    std::unique_ptr<ModelImpl::ManualUnitProber> m_prober;
    std::unique_ptr<UnitDirectory> m_directory;
    std::unique_ptr<UnitRegistry> m_registry;
    // Outlives the service, whose stop withdraws it.
    std::unique_ptr<OscAdvertisement> m_oscAdvertisement;
    std::unique_ptr<OscService> m_osc;
    Platform::SubscriptionId m_errorSubscription = 0;
    mutable std::mutex m_errorLock;
    QString m_networkError;
    bool m_started = false;
};

}  // namespace KelmControl::Services
