#include "ModelImpl/DeviceManager.h"

#include <exception>
#include <utility>

#include "Common/Settings.h"
#include "Platform/Clock.h"
#include "Platform/CompositeFormat.h"
#include "Platform/ResourceLoader.h"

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
    NoteTransportState();
    m_refreshTimer->SetInterval(TIMER_INTERVAL);
    m_refreshTimer->Start();
}

QCoro::Task<> DeviceManager::Stop() {
    m_refreshTimer->Stop();
    // Stopped on purpose: neither condition holds any more.
    SetCondition(m_socketCondition, QStringLiteral("socket"), QString());
    SetCondition(m_silenceCondition, QStringLiteral("silence"), QString());
    co_await m_communicator.Stop();
}

QCoro::Task<> DeviceManager::OnMulticastSettingsChanged() {
    const bool wasRunning = m_refreshTimer->IsRunning();
    m_refreshTimer->Stop();
    std::exception_ptr failure;
    try {
        co_await m_communicator.OnMulticastSettingsChanged();
        co_await RenewStreams(failure);
    } catch (...) {
        failure = std::current_exception();
    }
    NoteTransportState();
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
    const auto device = key ? m_devices.FindByEndpoint(*key) : nullptr;  // IPv4 only
    if (!device) {
        m_counters.CountDropped();
        return;
    }
    device->OnDatagramReceived(e.reader);
}

// The condition carries a failure that goes on; the retries do not repeat it.
void DeviceManager::OnCommunicationError(const QString& message) {
    if (m_socketCondition.isEmpty()) m_onError.Raise(this, message);
}

QCoro::Task<> DeviceManager::OnTimer() {
    const std::uint32_t now = Platform::Clock::Ticks();
    co_await KeepTransport(now);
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

namespace KelmControl::ModelImpl {

QCoro::Task<> DeviceManager::RenewStreams(std::exception_ptr& failure) {
    for (const auto& entry : m_devices.Snapshot()) {
        try {
            auto stream = co_await m_communicator.GetOutputStreamFor(entry.info->Address(),
                                                                     entry.info->Port());
            entry.device->SetStream(std::move(stream));
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
}

// Retries a transport that could not bind, follows the interfaces of a bound
// one, and tells when nothing arrives from the units.
QCoro::Task<> DeviceManager::KeepTransport(std::uint32_t now) {
    if (!m_refreshTimer->IsRunning()) co_return;
    if (m_communicator.IsRunning()) {
        m_communicator.RefreshMemberships();
        NoteSilence(now);
        co_return;
    }
    if (m_retrying || ++m_ticksSinceRetry < RETRY_TICKS) co_return;
    m_ticksSinceRetry = 0;
    m_retrying = true;
    co_await m_communicator.Start();
    m_retrying = false;
    // Connections opened before keep streams of no socket until they get new ones.
    std::exception_ptr ignored;
    if (NoteTransportState()) co_await RenewStreams(ignored);
}

bool DeviceManager::NoteTransportState() {
    const Model::TransportState state = m_communicator.State();
    const bool wasFailing = !m_socketCondition.isEmpty();
    m_ticksSinceRetry = 0;
    m_silenceSince = Platform::Clock::Ticks();
    m_datagramsSeen = state.datagramsReceived;
    const QString text =
        state.bound ? QString()
                    : Platform::FormatComposite(
                          Platform::ResourceLoader::GetString(QStringLiteral("SocketFailedText")),
                          {state.port, QString::number(RETRY_TICKS)});
    SetCondition(m_socketCondition, QStringLiteral("socket"), text);
    return state.bound && wasFailing;
}

void DeviceManager::NoteSilence(std::uint32_t now) {
    const Model::TransportState state = m_communicator.State();
    // Watched only while units are open, since only then do requests go out.
    if (state.datagramsReceived != m_datagramsSeen || m_devices.Snapshot().empty()) {
        m_datagramsSeen = state.datagramsReceived;
        m_silenceSince = now;
        SetCondition(m_silenceCondition, QStringLiteral("silence"), QString());
        return;
    }
    if (now - m_silenceSince < SILENCE_MS || !m_silenceCondition.isEmpty()) return;
    const QString joined =
        state.joinedInterfaces.isEmpty()
            ? Platform::ResourceLoader::GetString(QStringLiteral("NoInterfaceText"))
            : state.joinedInterfaces.join(QStringLiteral(", "));
    SetCondition(m_silenceCondition, QStringLiteral("silence"),
                 Platform::FormatComposite(
                     Platform::ResourceLoader::GetString(QStringLiteral("SilenceText")),
                     {QString::number(SILENCE_MS / 1000), state.group, state.port, joined}));
}

void DeviceManager::SetCondition(QString& current, const QString& key, const QString& text) {
    if (current == text) return;
    current = text;
    m_onCondition.Raise(this, Model::NetworkCondition{key, text});
}

}  // namespace KelmControl::ModelImpl
