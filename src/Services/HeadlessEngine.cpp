/*
 * Builds the chain from the transport up to the unit registry, and starts and stops it. The
 * fixed-address monitor wraps the discovering one, and the manager and the directory both work on
 * the wrapper, so they see discovered and fixed units alike. Start brings up the manager before
 * discovery; Stop ends discovery first.
 */
#include "Services/HeadlessEngine.h"

#include "Common/Settings.h"
#include "ModelImpl/DeviceManager.h"
#include "ModelImpl/EnumDiscovery.h"
#include "ModelImpl/KelmDevice.h"
#include "ModelImpl/NetworkMonitor.h"
#include "ModelImpl/UdpBridgeCommunicator.h"

namespace KelmControl::Services {

HeadlessEngine::HeadlessEngine(QStringList interfaces) {
    const auto chosen = [interfaces] {
        return interfaces.isEmpty() ? Common::Settings::MulticastInterfaces() : interfaces;
    };
    // Read at every start of the transport, as the application does.
    m_communicator = std::make_unique<ModelImpl::UdpBridgeCommunicator>([chosen] {
        return Model::MulticastSettings{Common::Settings::MulticastIp(),
                                        Common::Settings::MulticastPort(), chosen()};
    });
    // Discovery gets its interfaces once, here, while the transport asks for them again.
    m_discovery = std::make_unique<ModelImpl::EnumDiscovery>(chosen());
    m_monitor = std::make_unique<ModelImpl::NetworkMonitor>(
        *m_discovery, [](const Model::DeviceDiscoveryInformation& info) {
            return ModelImpl::KelmDevice::IsKelmDevice(info);
        });
    m_fixedMonitor = std::make_unique<FixedAddressMonitor>(*m_monitor);
    m_manager = std::make_unique<ModelImpl::DeviceManager>(*m_fixedMonitor, *m_communicator);
    m_directory = std::make_unique<UnitDirectory>(*m_fixedMonitor);
    m_registry = std::make_unique<UnitRegistry>(UnitRegistry::ManagerOpener(m_manager.get()));
    m_errorSubscription = m_manager->OnError().Subscribe([this](void*, const QString& message) {
        std::lock_guard lock(m_errorLock);
        if (m_networkError.isEmpty()) m_networkError = message;
    });
}

HeadlessEngine::~HeadlessEngine() {
    // The callback uses m_errorLock and m_networkError, which are declared after the manager and
    // so are destroyed before it.
    m_manager->OnError().Unsubscribe(m_errorSubscription);
    // Connections go before the manager they are registered with.
    m_registry.reset();
    m_directory.reset();
}

QCoro::Task<> HeadlessEngine::Start() {
    co_await m_manager->Start();
    m_monitor->StartDiscovery();
    m_started = true;
}

QCoro::Task<> HeadlessEngine::Stop() {
    // Makes a second Stop, or one before Start has finished, do nothing.
    if (!m_started) co_return;
    m_started = false;
    m_monitor->StopDiscovery();
    try {
        co_await m_manager->Stop();
    } catch (...) {
        // A transport that never opened has nothing to stop.
    }
}

QString HeadlessEngine::NetworkError() const {
    std::lock_guard lock(m_errorLock);
    return m_networkError;
}

Model::DeviceInfoPtr HeadlessEngine::AddFixedUnit(const Platform::HostName& address) {
    auto info = m_fixedMonitor->AddFixedUnit(address);
    // The directory gets the same record, so that the unit can be looked up there too.
    m_directory->AddFixed(info);
    return info;
}

}  // namespace KelmControl::Services
