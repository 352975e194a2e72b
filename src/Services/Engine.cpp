#include "Services/Engine.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "Common/Defs.h"
#include "ModelImpl/DeviceManager.h"
#include "ModelImpl/EnumDiscovery.h"
#include "ModelImpl/KelmDevice.h"
#include "ModelImpl/ManualUnitProber.h"
#include "ModelImpl/NetworkMonitor.h"
#include "ModelImpl/UdpBridgeCommunicator.h"
#include "Services/OscAdvertisement.h"
#include "Services/OscService.h"
#include "Services/UnitDirectory.h"
#include "Services/UnitRegistry.h"

namespace KelmControl::Services {

Engine::Engine(EngineSettings settings)
    : Engine(settings, std::make_unique<ModelImpl::EnumDiscovery>(settings.DiscoveryInterfaces)) {}

Engine::Engine(EngineSettings settings, std::unique_ptr<Model::IDiscovery> discovery) {
    m_communicator = std::make_unique<ModelImpl::UdpBridgeCommunicator>(std::move(settings.Multicast));
    m_discovery = std::move(discovery);
    m_monitor = std::make_unique<ModelImpl::NetworkMonitor>(
        *m_discovery, [](const Model::DeviceDiscoveryInformation& info) {
            return ModelImpl::KelmDevice::IsKelmDevice(info);
        });
    m_manager = std::make_unique<ModelImpl::DeviceManager>(*m_monitor, *m_communicator);
    // Units added by address answer to it until a connection to them is open.
    m_prober = std::make_unique<ModelImpl::ManualUnitProber>(*m_monitor, *m_communicator);
    m_directory = std::make_unique<UnitDirectory>(*m_monitor);
    m_registry = std::make_unique<UnitRegistry>(UnitRegistry::ManagerOpener(m_manager.get()));
    m_oscAdvertisement = std::make_unique<OscAdvertisement>();
    m_osc = std::make_unique<OscService>(*m_directory, *m_registry);
    m_osc->SetAdvertiser([advertisement = m_oscAdvertisement.get()](std::optional<quint16> port) {
        if (port) {
            advertisement->Announce(*port);
        } else {
            advertisement->Withdraw();
        }
    });
    // Raised on the UI thread or the receive thread; kept for the front end to tell.
    m_errorSubscription = m_manager->OnError().Subscribe([this](void*, const QString& message) {
        std::lock_guard lock(m_errorLock);
        if (m_networkError.isEmpty()) m_networkError = message;
    });
}

Engine::~Engine() {
    m_manager->OnError().Unsubscribe(m_errorSubscription);
    // Discovery may still run (a front end that did not stop it); stopping it
    // again is harmless, and its destruction below waits for Avahi's thread.
    try {
        m_monitor->StopDiscovery();
    } catch (...) {
    }
    // The front ends and the registry give their connections back first;
    // the rest goes in the reverse order of the members.
    m_osc.reset();
    m_registry.reset();
    FinishConnections();
}

// A connection detached in the middle of a change still has its commit loop
// or its confirmation watcher waiting on a timer (at most a second): they
// end at their next turn, so the event loop runs until they have, instead of
// leaving their frames and connections unfreed at exit.
void Engine::FinishConnections() {
    if (ModelImpl::KelmDevice::LoopsRunning() == 0) return;
    // Torn down after the application object (a graph left to the static
    // destructors): no timer can fire any more, and waiting would never end.
    if (!QCoreApplication::instance() || !QThread::currentThread()->eventDispatcher()) return;
    constexpr int LONGEST_MS = 2 * static_cast<int>(ModelImpl::KelmDevice::CONFIRM_TIMEOUT_MS);
    bool late = false;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&late] { late = true; });
    bound.start(LONGEST_MS);
    // Each loop's own timer wakes this wait; the bound ends it in any case.
    while (ModelImpl::KelmDevice::LoopsRunning() > 0 && !late) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

QCoro::Task<> Engine::Start() {
    co_await m_manager->Start();
    m_monitor->StartDiscovery();
    m_started = true;
}

QCoro::Task<> Engine::Stop() {
    if (!m_started) co_return;
    m_started = false;
    m_osc->Stop();
    m_monitor->StopDiscovery();
    try {
        co_await m_manager->Stop();
    } catch (...) {
        // A transport that never opened has nothing to stop.
    }
}

QString Engine::NetworkError() const {
    std::lock_guard lock(m_errorLock);
    return m_networkError;
}

Model::DeviceInfoPtr Engine::AddUnitByAddress(const Platform::HostName& address,
                                              const QString& name) {
    return m_monitor->AddManualUnit(address, Common::Defs::DefaultUnicastPort, name);
}

Model::INetworkMonitor& Engine::Monitor() { return *m_monitor; }

Platform::Event<ChangeEntry>& Engine::OnChange() { return m_registry->OnChange(); }

}  // namespace KelmControl::Services
