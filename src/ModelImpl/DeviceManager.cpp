#include "ModelImpl/DeviceManager.h"

#include <exception>
#include <utility>

#include "Common/Settings.h"
#include "Platform/Clock.h"

namespace KelmControl::ModelImpl {

using Model::DeviceInfoPtr;

DeviceManager::DeviceManager(Model::INetworkMonitor& monitor, Model::ICommunicator& communicator,
                             std::unique_ptr<Platform::ITimer> timer)
    : m_networkMonitor(monitor), m_communicator(communicator), m_refreshTimer(std::move(timer)) {
    m_networkMonitor.SetIsDeviceAlive([this](const QString& id) { return IsDeviceAlive(id); });
    m_datagramSubscription = m_communicator.OnDatagramReceived().Subscribe(
        [this](void*, const Model::MessageReceivedArgs& e) { OnDatagramReceived(e); });
    m_errorSubscription = m_communicator.OnError().Subscribe(
        [this](void*, const QString& message) { OnCommunicationError(message); });
    m_tickSubscription =
        m_refreshTimer->Tick().Subscribe([this](void*, const Platform::EventArgs&) { OnTimer(); });
}

DeviceManager::~DeviceManager() {
    m_refreshTimer->Stop();
    m_refreshTimer->Tick().Unsubscribe(m_tickSubscription);
    m_communicator.OnError().Unsubscribe(m_errorSubscription);
    m_communicator.OnDatagramReceived().Unsubscribe(m_datagramSubscription);
    m_networkMonitor.SetIsDeviceAlive(nullptr);
}

QCoro::Task<DeviceInfoPtr> DeviceManager::AddDevice(std::shared_ptr<Model::IManagedDevice> device) {
    if (!device) co_return DeviceInfoPtr{};
    DeviceInfoPtr info = m_networkMonitor.GetInfoFor(device->Id());
    if (!info) co_return DeviceInfoPtr{};
    if (!m_devices.TryAdd(device->Id(), {device, info})) co_return info;

    std::shared_ptr<Platform::IOutputStream> stream;
    try {
        stream = co_await m_communicator.GetOutputStreamFor(info->Address(), info->Port());
    } catch (...) {
        // A connection without a stream would hold the id and block every
        // later attempt to open the unit.
        m_devices.Remove(device->Id(), device.get());
        throw;
    }
    device->SetStream(std::move(stream));
    co_return info;
}

void DeviceManager::RemoveDevice(Model::IManagedDevice* device) {
    if (!device) return;
    m_devices.Remove(device->Id(), device);
}

QCoro::Task<> DeviceManager::Start() {
    co_await m_communicator.Start();
    m_refreshTimer->SetInterval(TIMER_INTERVAL);
    m_refreshTimer->Start();
}

QCoro::Task<> DeviceManager::Stop() {
    m_refreshTimer->Stop();
    co_await m_communicator.Stop();
}

QCoro::Task<> DeviceManager::OnMulticastSettingsChanged() {
    const bool wasRunning = m_refreshTimer->IsRunning();
    m_refreshTimer->Stop();
    std::exception_ptr failure;
    try {
        co_await m_communicator.OnMulticastSettingsChanged();
        for (const auto& entry : m_devices.Snapshot()) {
            try {
                auto stream = co_await m_communicator.GetOutputStreamFor(entry.info->Address(),
                                                                         entry.info->Port());
                entry.device->SetStream(std::move(stream));
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Without the timer nothing would check liveness or refresh discovery again.
    if (wasRunning) m_refreshTimer->Start();
    if (failure) std::rethrow_exception(failure);
}

bool DeviceManager::IsDeviceAlive(const QString& id) const {
    const auto device = m_devices.Find(id);
    return device && device->Alive();
}

// Routed by the numbers of the sender's address and port, without building
// its id text: this runs for every datagram.
void DeviceManager::OnDatagramReceived(const Model::MessageReceivedArgs& e) {
    const auto key = ConcurrentDeviceMap::EndpointKey(e.remoteAddress, e.remotePort);
    if (!key) return;  // the transport is IPv4 only
    if (const auto device = m_devices.FindByEndpoint(*key)) device->OnDatagramReceived(e.reader);
}

void DeviceManager::OnCommunicationError(const QString& message) { m_onError.Raise(this, message); }

QCoro::Task<> DeviceManager::OnTimer() {
    const std::uint32_t now = Platform::Clock::Ticks();
    if (++m_timerCount >= Common::Settings::NetworkRefreshTimeSeconds) {
        m_timerCount = 0;
        try {
            m_networkMonitor.Refresh();
        } catch (...) {
            // A refused restart of the search is retried at the next refresh.
        }
    }
    // Nobody awaits a tick: every failure stays here, and one connection's
    // failure must not cost the others their check.
    for (const auto& entry : m_devices.Snapshot()) {
        try {
            co_await entry.device->CheckAlive(now);
        } catch (...) {
        }
    }
}

}  // namespace KelmControl::ModelImpl
