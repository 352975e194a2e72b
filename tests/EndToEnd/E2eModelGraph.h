#pragma once

#include <qcorotask.h>

#include <QCoroTask>
#include <QStringList>
#include <QTest>
#include <memory>
#include <mutex>

#include "Common/Defs.h"
#include "Common/Settings.h"
#include "ModelImpl/DeviceManager.h"
#include "ModelImpl/EnumDiscovery.h"
#include "ModelImpl/KelmDevice.h"
#include "ModelImpl/NetworkMonitor.h"
#include "ModelImpl/UdpBridgeCommunicator.h"
#include "Platform/DnssdBackendChoice.h"
#include "support/E2eLab.h"
#include "support/MemorySettingsStore.h"

namespace KelmControl::Tests {

// What the monitor announced, gathered from its worker threads.
class E2eMonitorLog {
public:
    explicit E2eMonitorLog(Model::INetworkMonitor& monitor) : m_monitor(monitor) {
        m_added = monitor.OnDeviceAdded().Subscribe(
            [this](void*, const Model::DeviceInfoPtr& info) { Note(m_addedIds, info->Id()); });
        m_updated = monitor.OnDeviceUpdated().Subscribe(
            [this](void*, const Model::DeviceInfoPtr& info) { Note(m_addedIds, info->Id()); });
        m_removed = monitor.OnDeviceRemoved().Subscribe(
            [this](void*, const QString& id) { Note(m_removedIds, id); });
    }
    ~E2eMonitorLog() {
        m_monitor.OnDeviceAdded().Unsubscribe(m_added);
        m_monitor.OnDeviceUpdated().Unsubscribe(m_updated);
        m_monitor.OnDeviceRemoved().Unsubscribe(m_removed);
    }
    E2eMonitorLog(const E2eMonitorLog&) = delete;
    E2eMonitorLog& operator=(const E2eMonitorLog&) = delete;

    // Ids reported as added or updated, and ids reported removed.
    bool WasReported(const QString& id) const {
        std::lock_guard lock(m_mutex);
        return m_addedIds.contains(id);
    }
    bool WasRemoved(const QString& id) const {
        std::lock_guard lock(m_mutex);
        return m_removedIds.contains(id);
    }

private:
    void Note(QStringList& list, const QString& id) {
        std::lock_guard lock(m_mutex);
        list << id;
    }

    Model::INetworkMonitor& m_monitor;
    mutable std::mutex m_mutex;
    QStringList m_addedIds;
    QStringList m_removedIds;
    Platform::SubscriptionId m_added = 0;
    Platform::SubscriptionId m_updated = 0;
    Platform::SubscriptionId m_removed = 0;
};

// The application's model layer as the composition root builds it, on the
// lab's DNS-SD back end.
struct E2eModelGraph {
    // The default group and port, received on the named interfaces (none: all).
    explicit E2eModelGraph(QStringList interfaces = {})
        : Communicator([interfaces] {
              return Model::MulticastSettings{Platform::HostName(Common::Defs::DefaultMulticastIp),
                                              Common::Defs::DefaultMulticastPort, interfaces};
          }) {
        // The default group and port, whatever this machine's user has set.
        Common::Settings::UseStore(std::make_shared<Testing::MemorySettingsStore>());
        Platform::SetDnssdBackend(E2eLab::BackendIsDaemon() ? Platform::DnssdBackend::Daemon
                                                            : Platform::DnssdBackend::Embedded);
        Discovery = std::make_unique<ModelImpl::EnumDiscovery>();
        Monitor = std::make_unique<ModelImpl::NetworkMonitor>(
            *Discovery, [](const Model::DeviceDiscoveryInformation& info) {
                return ModelImpl::KelmDevice::IsKelmDevice(info);
            });
        Manager = std::make_unique<ModelImpl::DeviceManager>(*Monitor, Communicator);
        Log = std::make_unique<E2eMonitorLog>(*Monitor);
    }
    ~E2eModelGraph() {
        if (!m_started) return;
        Monitor->StopDiscovery();
        QCoro::waitFor(Manager->Stop());
    }
    E2eModelGraph(const E2eModelGraph&) = delete;
    E2eModelGraph& operator=(const E2eModelGraph&) = delete;

    void Start() {
        QCoro::waitFor(Manager->Start());
        Monitor->StartDiscovery();
        m_started = true;
    }

    // Waits until the monitor holds a record for the id.
    Model::DeviceInfoPtr WaitForUnit(const QString& id, int timeoutMs) {
        Model::DeviceInfoPtr info;
        if (!QTest::qWaitFor([&] { return (info = Monitor->GetInfoFor(id)) != nullptr; },
                             timeoutMs)) {
            return nullptr;
        }
        return info;
    }

    // Opens a connection as the composition root does; null when it failed.
    std::shared_ptr<ModelImpl::KelmDevice> Open(const QString& name, const QString& id) {
        auto device = QCoro::waitFor(ModelImpl::KelmDevice::CreateNew(name, id, Manager.get()));
        if (device && !QCoro::waitFor(device->Connect())) return nullptr;
        return device;
    }

    ModelImpl::UdpBridgeCommunicator Communicator;
    std::unique_ptr<ModelImpl::EnumDiscovery> Discovery;
    std::unique_ptr<ModelImpl::NetworkMonitor> Monitor;
    std::unique_ptr<ModelImpl::DeviceManager> Manager;
    std::unique_ptr<E2eMonitorLog> Log;

private:
    bool m_started = false;
};

// Unit ids and addresses of the lab.
inline QString UnitId(const QString& address) { return address + QStringLiteral(":41161"); }

// Runs a Qt test class in the lab, once per DNS-SD back end.
template <typename TestClass>
int RunE2eTests(int argc, char* argv[]) {
    return E2eLab::Main(argc, argv, [](int count, char* arguments[]) {
        QCoreApplication app(count, arguments);
        TestClass test;
        return QTest::qExec(&test, count, arguments);
    });
}

}  // namespace KelmControl::Tests
