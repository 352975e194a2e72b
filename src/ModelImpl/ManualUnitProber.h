#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Model/ICommunicator.h"
#include "ModelImpl/NetworkMonitor.h"
#include "Platform/DispatcherTimer.h"

namespace KelmControl::ModelImpl {

// Asks every unit added by address for its info, on its own timer, and tells
// the network monitor which ones do not answer: a unit answers when a valid
// Info comes from its address and port. Once its panel is open the unit's
// connection keeps it alive like any other; this only keeps the list true.
class ManualUnitProber {
public:
    static constexpr std::chrono::milliseconds PROBE_INTERVAL{2000};
    // As long as a connection waits for a status before it counts as not alive.
    static constexpr std::uint32_t ANSWER_TIMEOUT_MS = 7000;

    ManualUnitProber(
        NetworkMonitor& monitor, Model::ICommunicator& communicator,
        std::unique_ptr<Platform::ITimer> timer = std::make_unique<Platform::DispatcherTimer>());
    ~ManualUnitProber();

    ManualUnitProber(const ManualUnitProber&) = delete;
    ManualUnitProber& operator=(const ManualUnitProber&) = delete;

    // One round at once, as the timer does: for a unit just added.
    QCoro::Task<> ProbeNow();

private:
    struct Target {
        QString id;
        Platform::HostName address;
        QString port;
        std::uint32_t ipv4 = 0;
        std::uint16_t portNumber = 0;
        std::uint32_t firstProbeTick = 0;
        std::optional<std::uint32_t> lastAnswerTick;
        std::shared_ptr<Platform::IOutputStream> stream;
    };

    void OnDatagramReceived(const Model::MessageReceivedArgs& e);
    void UpdateTargets(std::uint32_t now);
    QCoro::Task<> Send(Target target);
    void KeepStream(const QString& id, const std::shared_ptr<Platform::IOutputStream>& stream);

    NetworkMonitor& m_monitor;
    Model::ICommunicator& m_communicator;
    std::unique_ptr<Platform::ITimer> m_timer;
    // Guards m_targets: the timer changes them, the receive thread marks answers.
    std::mutex m_lock;
    std::vector<Target> m_targets;
    Platform::SubscriptionId m_datagramSubscription = 0;
    Platform::SubscriptionId m_tickSubscription = 0;
};

}  // namespace KelmControl::ModelImpl
