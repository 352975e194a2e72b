#include "Common/CompositionRoot.h"

#include "KelmPanelViewModelImpl/KelmPanelViewModel.h"
#include "MainViewModelImpl/MainViewModel.h"
#include "ModelImpl/DeviceManager.h"
#include "ModelImpl/EnumDiscovery.h"
#include "ModelImpl/KelmDevice.h"
#include "ModelImpl/ManualUnitProber.h"
#include "ModelImpl/NetworkMonitor.h"
#include "ModelImpl/UdpBridgeCommunicator.h"

namespace KelmControl::Common {

namespace {

// The long-lived services, built once and never destroyed: they live until the
// application ends, and tearing them down after the event loop is gone would
// only risk touching Qt objects that no longer exist.
Model::ICommunicator* m_communicator = nullptr;
Model::IDiscovery* m_discovery = nullptr;
Model::INetworkMonitor* m_networkMonitor = nullptr;
Model::IDeviceManager* m_deviceManager = nullptr;
ViewModels::IMainViewModel* m_mainViewModel = nullptr;
ModelImpl::ManualUnitProber* m_manualUnitProber = nullptr;

}  // namespace

ViewModels::IMainViewModel* CompositionRoot::MainViewModel() {
    // Each step runs only while its service is missing, so a failed step is
    // retried by the next read without building the earlier ones again.
    if (!m_communicator) m_communicator = new ModelImpl::UdpBridgeCommunicator();
    if (!m_discovery) m_discovery = new ModelImpl::EnumDiscovery();
    if (!m_networkMonitor) {
        auto* monitor = new ModelImpl::NetworkMonitor(
            *m_discovery, [](const Model::DeviceDiscoveryInformation& info) {
                return ModelImpl::KelmDevice::IsKelmDevice(info);
            });
        m_networkMonitor = monitor;
        // Units added by address answer to it until their panels are open.
        m_manualUnitProber = new ModelImpl::ManualUnitProber(*monitor, *m_communicator);
    }
    if (!m_deviceManager) {
        m_deviceManager = new ModelImpl::DeviceManager(*m_networkMonitor, *m_communicator);
    }
    if (!m_mainViewModel) {
        m_mainViewModel = new MainViewModelImpl::MainViewModel(
            *m_networkMonitor, *m_deviceManager, &CompositionRoot::CreateDevicePanelViewModel);
    }
    return m_mainViewModel;
}

QCoro::Task<std::shared_ptr<ViewModels::IKelmPanelViewModel>>
CompositionRoot::CreateDevicePanelViewModel(QString name, QString id) {
    // The page has built the graph by now; building it here as well lets
    // headless callers open a unit without going through the page.
    MainViewModel();
    auto device =
        co_await ModelImpl::KelmDevice::CreateNew(std::move(name), std::move(id), m_deviceManager);
    if (!device) co_return std::shared_ptr<ViewModels::IKelmPanelViewModel>{};
    co_return std::make_shared<KelmPanelViewModelImpl::KelmPanelViewModel>(std::move(device));
}

}  // namespace KelmControl::Common
