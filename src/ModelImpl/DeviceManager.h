#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <memory>

#include "Model/ICommunicator.h"
#include "Model/IDeviceManager.h"
#include "Model/INetworkMonitor.h"
#include "ModelImpl/ConcurrentDeviceMap.h"
#include "Platform/DispatcherTimer.h"

namespace KelmControl::ModelImpl {

// The registry of open connections: gives each an output stream, routes every
// received datagram to the connection of its sender and drives liveness,
// keepalives and the discovery refresh from one one-second timer.
class DeviceManager final : public Model::IDeviceManager {
public:
    DeviceManager(
        Model::INetworkMonitor& monitor, Model::ICommunicator& communicator,
        std::unique_ptr<Platform::ITimer> timer = std::make_unique<Platform::DispatcherTimer>());
    ~DeviceManager() override;

    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    QCoro::Task<Model::DeviceInfoPtr> AddDevice(
        std::shared_ptr<Model::IManagedDevice> device) override;
    void RemoveDevice(Model::IManagedDevice* device) override;
    QCoro::Task<> Start() override;
    QCoro::Task<> Stop() override;
    // Every connection gets a stream from the new socket; a connection whose
    // stream cannot be had keeps its old one, the others carry on, the timer
    // runs again if it ran before, and the first failure faults the task.
    QCoro::Task<> OnMulticastSettingsChanged() override;
    Platform::Event<QString>& OnError() override { return m_onError; }
    Platform::Event<Model::NetworkCondition>& OnCondition() override { return m_onCondition; }
    Model::TrafficCounters& Counters() override { return m_counters; }

    // Alive of the connection registered under id; false when there is none.
    bool IsDeviceAlive(const QString& id) const;

private:
    void OnDatagramReceived(const Model::MessageReceivedArgs& e);
    void OnCommunicationError(const QString& message);
    QCoro::Task<> OnTimer();
    // Every connection gets a stream from the current socket; the first failure is kept.
    QCoro::Task<> RenewStreams(std::exception_ptr& failure);
    QCoro::Task<> KeepTransport(std::uint32_t now);
    // Raises or clears the socket condition; true when the transport has just come back.
    bool NoteTransportState();
    void NoteSilence(std::uint32_t now);
    void SetCondition(QString& current, const QString& key, const QString& text);

    static constexpr std::chrono::milliseconds TIMER_INTERVAL{1000};
    // Ticks between attempts to start a transport that could not bind.
    static constexpr std::uint32_t RETRY_TICKS = 3;
    static constexpr std::uint32_t SILENCE_MS = 10000;

    Model::INetworkMonitor& m_networkMonitor;
    Model::ICommunicator& m_communicator;
    ConcurrentDeviceMap m_devices;
    Model::TrafficCounters m_counters;
    std::unique_ptr<Platform::ITimer> m_refreshTimer;
    std::uint32_t m_timerCount = 0;
    Platform::Event<QString> m_onError;
    Platform::Event<Model::NetworkCondition> m_onCondition;
    Platform::SubscriptionId m_datagramSubscription = 0;
    Platform::SubscriptionId m_errorSubscription = 0;
    Platform::SubscriptionId m_tickSubscription = 0;
    // Transport upkeep, all on the UI thread.
    std::uint32_t m_ticksSinceRetry = 0;
    bool m_retrying = false;
    std::uint64_t m_datagramsSeen = 0;
    std::uint32_t m_silenceSince = 0;
    QString m_socketCondition;
    QString m_silenceCondition;
};

}  // namespace KelmControl::ModelImpl
