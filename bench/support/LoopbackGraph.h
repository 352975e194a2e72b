#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "KelmPanelViewModelImpl/KelmPanelViewModel.h"
#include "Model/IDiscovery.h"
#include "ModelImpl/DeviceManager.h"
#include "ModelImpl/KelmDevice.h"
#include "ModelImpl/NetworkMonitor.h"
#include "ModelImpl/UdpBridgeCommunicator.h"

namespace KelmBench {

// A discovery source the bench feeds itself: units on loopback have no DNS-SD.
class LoopbackDiscovery final : public KelmControl::Model::IDiscovery {
public:
    KelmControl::Platform::Event<KelmControl::Model::DeviceInfoPtr>& OnDeviceFound() override {
        return m_found;
    }
    KelmControl::Platform::Event<KelmControl::Platform::EventArgs>& OnPrune() override {
        return m_prune;
    }
    void Start() override {}
    void Stop() override {}
    void Refresh() override {}
    void Report(const KelmControl::Model::DeviceInfoPtr& record) { m_found.Raise(this, record); }

private:
    KelmControl::Platform::Event<KelmControl::Model::DeviceInfoPtr> m_found;
    KelmControl::Platform::Event<KelmControl::Platform::EventArgs> m_prune;
};

// The real transport, monitor, manager and connections, listening on a free
// loopback port. Build, use and destroy on the UI thread, with its event loop.
class LoopbackGraph {
public:
    LoopbackGraph();
    ~LoopbackGraph();
    LoopbackGraph(const LoopbackGraph&) = delete;
    LoopbackGraph& operator=(const LoopbackGraph&) = delete;

    std::uint16_t Port() const { return m_port; }
    // Opens the unit at address:port as the composition root does, with its
    // panel view model; exits the program when it cannot.
    std::shared_ptr<KelmControl::KelmPanelViewModelImpl::KelmPanelViewModel> Open(
        std::uint32_t address, std::uint16_t port);
    const std::vector<std::shared_ptr<KelmControl::ModelImpl::KelmDevice>>& Devices() const {
        return m_devices;
    }
    KelmControl::ModelImpl::DeviceManager& Manager() { return *m_manager; }
    KelmControl::Model::INetworkMonitor& Monitor() { return *m_monitor; }

private:
    std::uint16_t m_port = 0;
    KelmControl::ModelImpl::UdpBridgeCommunicator m_communicator;
    LoopbackDiscovery m_discovery;
    std::unique_ptr<KelmControl::ModelImpl::NetworkMonitor> m_monitor;
    std::unique_ptr<KelmControl::ModelImpl::DeviceManager> m_manager;
    std::vector<std::shared_ptr<KelmControl::ModelImpl::KelmDevice>> m_devices;
};

// A free UDP port on this machine, as the kernel hands one out.
std::uint16_t FreeUdpPort();
// Settings in memory, with the defaults: this machine's user settings stay out.
void UseMemorySettings();

}  // namespace KelmBench
