#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Model/IDeviceManager.h"
#include "Model/IKelmDevice.h"
#include "Model/IManagedDevice.h"
#include "ModelImpl/AsyncMutex.h"
#include "ModelImpl/KelmControlPacket.h"
#include "ModelImpl/KelmHeader.h"
#include "ModelImpl/KelmInfo.h"
#include "ModelImpl/KelmStatus.h"
#include "Platform/DataWriter.h"

namespace KelmControl::ModelImpl {

// The connection to one opened unit: sends info requests, keepalives and
// control packets, decodes the status and info the manager routes to it and
// decides whether the unit is alive.
//
// The UI thread runs the setters, the commit loop, Connect and CheckAlive; the
// delivery thread runs OnDatagramReceived. m_lock guards everything both touch.
// Every coroutine holds a reference to the connection, so it may outlive its panel.
class KelmDevice final : public Model::IKelmDevice,
                         public Model::IManagedDevice,
                         public std::enable_shared_from_this<KelmDevice> {
    struct PrivateTag {};

public:
    static constexpr std::chrono::milliseconds COMMIT_INTERVAL{25};
    // A status stamped up to this long after the check's tick counts as current.
    static constexpr std::uint32_t STATUS_AHEAD_TOLERANCE_MS = 5000;

    // The registered and initialised connection, or null when the manager
    // gave no record or the id is already open (then nothing is registered).
    static QCoro::Task<std::shared_ptr<KelmDevice>> CreateNew(QString name, QString id,
                                                              Model::IDeviceManager* deviceManager);
    static bool IsKelmDevice(const Model::DeviceDiscoveryInformation& info);

    KelmDevice(PrivateTag, QString name, QString id, Model::IDeviceManager* deviceManager);

    // IDevice
    QString Name() const override { return m_name; }
    QString Id() const override { return m_id; }
    Model::DeviceInfoPtr Info() const override;
    bool Alive() const override { return m_alive.load(); }
    // False when not registered or when a request could not be sent; the
    // checks repeat both requests anyway.
    QCoro::Task<bool> Connect() override;
    void Detach() override;

    // IKelmDevice
    Platform::HostName MulticastIp() const override;
    QString MulticastPort() const override;
    QString FirmwareVersion() const override;
    const Model::IKelmStatus& Status() const override { return m_status; }
    Platform::Event<QString>& OnStatusChanged() override { return m_onStatusChanged; }

    // A setter that starts the commit loop faults when one of its sends failed.
    QCoro::Task<> SetInputGain(std::uint8_t gain) override;
    QCoro::Task<> SetInputType(Model::EInputSel type) override;
    QCoro::Task<> SetEnableManualInputControl(bool enable) override;
    QCoro::Task<> SetProgramButtonMode(Model::EButtonMode mode) override;
    QCoro::Task<> SetProgramMutesTb(bool enable) override;
    QCoro::Task<> SetProgramState(bool state) override;
    QCoro::Task<> SetTalkbackButtonMode(Model::EButtonMode mode) override;
    QCoro::Task<> SetTalkbackMutesPgm(bool enable) override;
    QCoro::Task<> SetTalkbackState(bool state) override;
    QCoro::Task<> SetFeedbackPotLimited(bool enable) override;
    QCoro::Task<> SetCuePotLimited(bool enable) override;
    QCoro::Task<> ApplyChange(Model::SettingsChange change) override;

    // IManagedDevice. A send that fails inside a check is dropped: the next
    // check tries again.
    QCoro::Task<bool> CheckAlive(std::uint32_t tickNow) override;
    void OnDatagramReceived(Platform::DataReader& reader) override;
    void SetStream(std::shared_ptr<Platform::IOutputStream> stream) override;

private:
    QCoro::Task<bool> Initialise();

    template <typename Edit>
    QCoro::Task<> Change(Edit edit);
    QCoro::Task<> Commit();
    bool TakePendingChange(KelmControlPacket& packet);

    QCoro::Task<> SendGetInfoPacket();
    QCoro::Task<> SendKeepalivePacket();
    QCoro::Task<> SendControlPacket(KelmControlPacket packet);
    template <typename Packet>
    QCoro::Task<> Transmit(Packet packet);
    void MarkPacketSent();

    void OnRemoteStatus(Platform::DataReader& reader);
    void OnRemoteInfo(Platform::DataReader& reader);

    const QString m_name;
    const QString m_id;
    Model::IDeviceManager* const m_deviceManager;

    // Only the delivery thread uses the receive header, one datagram at a time.
    KelmHeader m_inHeader;
    const KelmHeader m_keepalivePacket;
    const KelmHeader m_getInfoPacket;
    KelmStatus m_status;  // its fields are atomic, so the UI reads it without the lock
    std::atomic<bool> m_alive{false};
    Platform::Event<QString> m_onStatusChanged;
    // Sends of one connection go out one after the other.
    AsyncMutex m_sendLock;

    mutable std::mutex m_lock;
    std::shared_ptr<Platform::DataWriter> m_writer;
    KelmControlPacket m_controlPacket;
    KelmInfo m_deviceInfo;
    Model::DeviceInfoPtr m_info;
    Platform::HostName m_multicastIp;
    QString m_multicastPort;
    QString m_firmwareVersion;
    bool m_isSleeping = false;
    bool m_dirty = false;
    // Cleared when a check finds the unit silent, so that neither a unit that
    // never answered nor the wrap of the tick counter reads as alive.
    bool m_statusSinceSilence = false;
    // Set when the unit comes back alive: it may have restarted with other
    // firmware, and a spoofed info must not outlive a reconnection. Cleared by
    // the next well-formed info.
    bool m_infoStale = false;
    std::uint32_t m_tickLastStatusReceived = 0;
    std::uint32_t m_tickLastPacketSent = 0;
};

}  // namespace KelmControl::ModelImpl
