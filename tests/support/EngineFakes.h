#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "Gate.h"
#include "ManualClock.h"
#include "Model/ICommunicator.h"
#include "Model/IDiscovery.h"
#include "Model/IManagedDevice.h"
#include "ModelImpl/DeviceManager.h"
#include "ModelImpl/NetworkMonitor.h"
#include "Platform/DispatcherTimer.h"
#include "RecordingStream.h"

// Fakes for the device connection, the device manager and the network monitor.
namespace KelmControl::Testing {

// The transport: hands out recording streams and lets the test deliver datagrams.
class EngineFakeCommunicator final : public Model::ICommunicator {
public:
    QCoro::Task<> Start() override;
    QCoro::Task<> Stop() override;
    QCoro::Task<std::shared_ptr<Platform::IOutputStream>> GetOutputStreamFor(
        Platform::HostName remoteIp, QString remotePort) override;
    QCoro::Task<> SendDatagram(QByteArray data,
                               std::shared_ptr<Platform::IOutputStream> stream) override;
    Platform::Event<Model::MessageReceivedArgs>& OnDatagramReceived() override {
        return m_onDatagramReceived;
    }
    Platform::Event<QString>& OnError() override { return m_onError; }
    QCoro::Task<> OnMulticastSettingsChanged() override;
    bool IsRunning() const override { return m_bound; }
    void RefreshMemberships() override { ++m_membershipRefreshes; }
    Model::TransportState State() const override;

    // Whether a start binds: while false, starts leave the transport unbound
    // and raise the socket error, as a taken port does.
    void SetBindSucceeds(bool succeeds) { m_bindSucceeds = succeeds; }
    void SetJoinedInterfaces(const QStringList& names);
    int MembershipRefreshes() const { return m_membershipRefreshes; }

    // Raises OnDatagramReceived as the delivery thread would, from the calling thread.
    void Deliver(const QByteArray& bytes, const QString& remoteAddress, const QString& remotePort);
    void RaiseError(const QString& message) { m_onError.Raise(this, message); }

    // Streams handed out, in order, with the endpoint each was asked for.
    struct StreamRequest {
        QString address;
        QString port;
        std::shared_ptr<RecordingStream> stream;
    };
    std::vector<StreamRequest> Requests() const;
    std::shared_ptr<RecordingStream> LastStreamFor(const QString& address) const;
    // Stream requests for this address fault.
    void FailStreamsFor(const QString& address);
    void SetRebuildFails(bool fails) { m_rebuildFails = fails; }
    // While closed, stream requests wait at the gate.
    Gate& StreamGate() { return m_streamGate; }

    int Starts() const { return m_starts; }
    int Stops() const { return m_stops; }
    int Rebuilds() const { return m_rebuilds; }

private:
    mutable std::mutex m_mutex;
    std::vector<StreamRequest> m_requests;
    QList<QString> m_failingAddresses;
    std::atomic<bool> m_rebuildFails{false};
    std::atomic<int> m_starts{0};
    std::atomic<int> m_stops{0};
    std::atomic<int> m_rebuilds{0};
    std::atomic<int> m_membershipRefreshes{0};
    std::atomic<bool> m_bindSucceeds{true};
    std::atomic<bool> m_bound{false};
    std::atomic<std::uint64_t> m_delivered{0};
    QStringList m_joined;  // guarded by m_mutex
    Platform::Event<Model::MessageReceivedArgs> m_onDatagramReceived;
    Platform::Event<QString> m_onError;
    Gate m_streamGate{Gate::EStart::Open};
};

// A timer the test fires by hand.
class EngineFakeTimer final : public Platform::ITimer {
public:
    void SetInterval(std::chrono::milliseconds interval) override { m_interval = interval; }
    void Start() override;
    void Stop() override { m_running = false; }
    bool IsRunning() const override { return m_running; }
    Platform::Event<Platform::EventArgs>& Tick() override { return m_tick; }

    void Fire() { m_tick.Raise(this, Platform::EventArgs{}); }
    std::chrono::milliseconds Interval() const { return m_interval; }
    int Starts() const { return m_starts; }

private:
    std::chrono::milliseconds m_interval{0};
    bool m_running = false;
    int m_starts = 0;
    Platform::Event<Platform::EventArgs> m_tick;
};

// A discovery source the test drives: reports and prunes arrive on the calling thread.
class EngineFakeDiscovery final : public Model::IDiscovery {
public:
    Platform::Event<Model::DeviceInfoPtr>& OnDeviceFound() override { return m_onDeviceFound; }
    Platform::Event<Platform::EventArgs>& OnPrune() override { return m_onPrune; }
    void Start() override { ++m_starts; }
    void Stop() override { ++m_stops; }
    void Refresh() override {
        ++m_refreshes;
        if (m_refreshFails) throw std::runtime_error("The platform refused to restart the search");
    }
    void SetRefreshFails(bool fails) { m_refreshFails = fails; }

    void Report(const Model::DeviceInfoPtr& record) { m_onDeviceFound.Raise(this, record); }
    void Prune() { m_onPrune.Raise(this, Platform::EventArgs{}); }

    int Starts() const { return m_starts; }
    int Stops() const { return m_stops; }
    int Refreshes() const { return m_refreshes; }

private:
    std::atomic<int> m_starts{0};
    std::atomic<int> m_stops{0};
    std::atomic<int> m_refreshes{0};
    std::atomic<bool> m_refreshFails{false};
    Platform::Event<Model::DeviceInfoPtr> m_onDeviceFound;
    Platform::Event<Platform::EventArgs> m_onPrune;
};

// A connection as the manager sees it, recording what the manager does to it.
// Its checks append "begin <id> <tick>" and "end <id>" to a shared log.
class EngineFakeManagedDevice final : public Model::IManagedDevice {
public:
    EngineFakeManagedDevice(QString id, std::shared_ptr<QList<QString>> checkLog = nullptr);

    QString Name() const override { return m_id; }
    QString Id() const override { return m_id; }
    Model::DeviceInfoPtr Info() const override { return nullptr; }
    bool Alive() const override { return m_alive; }
    QCoro::Task<bool> Connect() override;
    void Detach() override {}

    QCoro::Task<bool> CheckAlive(std::uint32_t tickNow) override;
    void OnDatagramReceived(Platform::DataReader& reader) override;
    void SetStream(std::shared_ptr<Platform::IOutputStream> stream) override;

    void SetAlive(bool alive) { m_alive = alive; }
    // Checks fault after waiting at the gate.
    void SetCheckFails(bool fails) { m_checkFails = fails; }
    // Checks wait here before they end.
    Gate& CheckGate() { return m_checkGate; }

    std::vector<QByteArray> Received() const;
    std::vector<std::shared_ptr<Platform::IOutputStream>> Streams() const;

private:
    QString m_id;
    std::shared_ptr<QList<QString>> m_checkLog;
    std::atomic<bool> m_alive{false};
    bool m_checkFails = false;
    Gate m_checkGate{Gate::EStart::Open};
    mutable std::mutex m_mutex;
    std::vector<QByteArray> m_received;
    std::vector<std::shared_ptr<Platform::IOutputStream>> m_streams;
};

// A datagram as a unit sends it: the header with the command and the length
// (both little-endian hex), then the payload.
QByteArray EngineFromUnit(const char* commandHex, const char* payloadHex,
                          const char* lengthHex = "1800");

// The engine as its tests wire it: a clock at START_TICKS, a discovery source
// with a monitor over it, a communicator, and a manager whose timer the test
// fires. Members go in reverse, the manager first.
struct EngineRig {
    static constexpr std::uint32_t START_TICKS = 100000;

    explicit EngineRig(Model::DeviceCompatibilityPredicate isCompatible);
    // Steps the clock until the connections' commit loops and confirmation
    // watchers have ended: frames left waiting on the clock would never be freed.
    ~EngineRig();

    ManualClock clock{START_TICKS};
    EngineFakeDiscovery discovery;
    ModelImpl::NetworkMonitor monitor;
    EngineFakeCommunicator communicator;
    EngineFakeTimer* timer = nullptr;  // owned by the manager
    ModelImpl::DeviceManager manager;
};

// A discovery record as the watcher builds it: vendor under "vid", model under "model".
Model::DeviceInfoPtr EngineMakeRecord(const QString& address,
                                      const QString& vendor = QStringLiteral("5175696C6C6D6572"),
                                      const QString& model = QStringLiteral("0000000000000020"),
                                      const QString& port = QStringLiteral("41161"));

}  // namespace KelmControl::Testing
