#include "Common/CompositionRoot.h"

#include "Common/Settings.h"
#include "KelmPanelViewModelImpl/KelmPanelViewModel.h"
#include "MainViewModelImpl/MainViewModel.h"
#include "ModelImpl/DeviceManager.h"
#include "ModelImpl/EnumDiscovery.h"
#include "ModelImpl/KelmDevice.h"
#include "ModelImpl/ManualUnitProber.h"
#include "ModelImpl/NetworkMonitor.h"
#include "ModelImpl/UdpBridgeCommunicator.h"
#include "Services/OscAdvertisement.h"
#include "Services/OscService.h"
#include "Services/OscSettings.h"
#include "Services/UnitDirectory.h"
#include "Services/UnitRegistry.h"
#include "View/ReasonTexts.h"

namespace KelmControl::Common {

namespace {

// The long-lived services, built once; Shutdown destroys them while Qt still
// runs, before the static objects they use go.
Model::ICommunicator* m_communicator = nullptr;
Model::IDiscovery* m_discovery = nullptr;
Model::INetworkMonitor* m_networkMonitor = nullptr;
Model::IDeviceManager* m_deviceManager = nullptr;
MainViewModelImpl::MainViewModel* m_mainViewModel = nullptr;
ModelImpl::ManualUnitProber* m_manualUnitProber = nullptr;
Services::UnitDirectory* m_unitDirectory = nullptr;
Services::UnitRegistry* m_unitRegistry = nullptr;
Services::OscService* m_oscService = nullptr;
Services::OscAdvertisement* m_oscAdvertisement = nullptr;

// The command line's choice of interfaces, for the whole run.
QStringList m_interfaceOverride;

template <typename T>
void Destroy(T*& service) {
    delete service;
    service = nullptr;
}

}  // namespace

void CompositionRoot::UseInterfaces(QStringList names) { m_interfaceOverride = std::move(names); }

QStringList CompositionRoot::InterfaceOverride() { return m_interfaceOverride; }

QStringList CompositionRoot::MulticastInterfaces() {
    return m_interfaceOverride.isEmpty() ? Settings::MulticastInterfaces() : m_interfaceOverride;
}

ViewModels::IMainViewModel* CompositionRoot::MainViewModel() {
    // Each step runs only while its service is missing, so a failed step is
    // retried by the next read without building the earlier ones again.
    if (!m_communicator) {
        // Read at every start of the transport, so a settings change takes effect.
        m_communicator = new ModelImpl::UdpBridgeCommunicator([] {
            return Model::MulticastSettings{Settings::MulticastIp(), Settings::MulticastPort(),
                                            CompositionRoot::MulticastInterfaces()};
        });
    }
    // Discovery keeps to the interfaces chosen when it is built.
    if (!m_discovery) m_discovery = new ModelImpl::EnumDiscovery(MulticastInterfaces());
    if (!m_networkMonitor) {
        m_networkMonitor = new ModelImpl::NetworkMonitor(
            *m_discovery, [](const Model::DeviceDiscoveryInformation& info) {
                return ModelImpl::KelmDevice::IsKelmDevice(info);
            });
    }
    if (!m_deviceManager) {
        m_deviceManager = new ModelImpl::DeviceManager(*m_networkMonitor, *m_communicator);
    }
    // Units added by address answer to it until their panels are open.
    if (!m_manualUnitProber) {
        m_manualUnitProber = new ModelImpl::ManualUnitProber(
            *static_cast<ModelImpl::NetworkMonitor*>(m_networkMonitor), *m_communicator);
    }
    if (!m_unitDirectory) m_unitDirectory = new Services::UnitDirectory(*m_networkMonitor);
    if (!m_unitRegistry) {
        m_unitRegistry =
            new Services::UnitRegistry(Services::UnitRegistry::ManagerOpener(m_deviceManager));
    }
    if (!m_oscService) {
        m_oscService = new Services::OscService(*m_unitDirectory, *m_unitRegistry);
        if (!m_oscAdvertisement) m_oscAdvertisement = new Services::OscAdvertisement;
        m_oscService->SetAdvertiser([](std::optional<quint16> port) {
            if (port) {
                m_oscAdvertisement->Announce(*port);
            } else {
                m_oscAdvertisement->Withdraw();
            }
        });
        // A port that cannot be had is tried again; the status bar says why.
        ApplyOscSettings();
    }
    if (!m_mainViewModel) {
        m_mainViewModel = new MainViewModelImpl::MainViewModel(
            *m_networkMonitor, *m_deviceManager, &CompositionRoot::CreateDevicePanelViewModel);
    }
    return m_mainViewModel;
}

void CompositionRoot::Shutdown() {
    if (m_mainViewModel) QCoro::waitFor(m_mainViewModel->Shutdown());
    // Discovery may not have been started by the view model (a headless
    // caller); stopping it again is harmless.
    try {
        if (m_networkMonitor) m_networkMonitor->StopDiscovery();
    } catch (...) {
        // Already stopping: the destruction below waits for it.
    }
    Destroy(m_mainViewModel);
    // Connections held by OSC go before the manager they are registered with.
    Destroy(m_oscService);
    // After the service, whose stop withdraws it; sends the goodbye.
    Destroy(m_oscAdvertisement);
    Destroy(m_unitRegistry);
    Destroy(m_unitDirectory);
    Destroy(m_deviceManager);
    Destroy(m_manualUnitProber);
    Destroy(m_networkMonitor);
    // Joins Avahi's thread.
    Destroy(m_discovery);
    // Joins the receive thread, if the stop above did not.
    Destroy(m_communicator);
}

QCoro::Task<std::shared_ptr<ViewModels::IKelmPanelViewModel>>
CompositionRoot::CreateDevicePanelViewModel(QString name, QString id) {
    // The page has built the graph by now; building it here as well lets
    // headless callers open a unit without going through the page.
    MainViewModel();
    // A lease on the unit's one connection: OSC may hold it already, and the
    // panel's detach gives back only its own hold.
    auto device = co_await m_unitRegistry->Acquire(std::move(name), std::move(id));
    if (!device) co_return std::shared_ptr<ViewModels::IKelmPanelViewModel>{};
    co_return std::make_shared<KelmPanelViewModelImpl::KelmPanelViewModel>(std::move(device));
}

Services::UnitRegistry& CompositionRoot::Units() {
    MainViewModel();
    return *m_unitRegistry;
}

Services::OscService& CompositionRoot::Osc() {
    MainViewModel();
    return *m_oscService;
}

QString CompositionRoot::ApplyOscSettings() {
    if (!m_oscService) return {};
    const auto settings = Services::OscSettings::Read(*Settings::Store());
    if (!settings.Enabled) {
        m_oscService->Stop();
        return {};
    }
    const auto failure = m_oscService->Start(settings);
    return failure ? View::ReasonText(*failure) : QString();
}

CompositionRoot::OscConditionTexts CompositionRoot::OscConditions() {
    if (!m_oscService || !m_oscService->Settings().Enabled) return {};
    OscConditionTexts texts;
    if (const auto& failure = m_oscService->ListenFailure()) {
        texts.Listen = View::RetryingText(*failure);
    }
    texts.Clients = View::NobodyAdmittedText(m_oscService->Settings());
    return texts;
}

}  // namespace KelmControl::Common
