#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Model/IDeviceManager.h"
#include "Model/IKelmDevice.h"
#include "Model/IManagedDevice.h"
#include "ModelImpl/AsyncMutex.h"
#include "ModelImpl/KelmControlPacket.h"
#include "ModelImpl/KelmHeader.h"
#include "ModelImpl/KelmInfo.h"
#include "ModelImpl/KelmStatus.h"
#include "Platform/DataWriter.h"
#include "Platform/Dispatcher.h"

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
    // A change no status has shown this long after its last send is sent again,
    // until it has been sent this many times in all; then it is unconfirmed.
    static constexpr std::uint32_t CONFIRM_TIMEOUT_MS = 1000;
    static constexpr int MAX_TRIES = 3;
    // A status stamped up to this long after the check's tick counts as current.
    static constexpr std::uint32_t STATUS_AHEAD_TOLERANCE_MS = 5000;

    // The registered and initialised connection, or null when the manager
    // gave no record or the id is already open (then nothing is registered).
    // Results decided on the delivery thread are handed to `dispatcher`'s
    // thread (the UI thread that awaits them).
    static QCoro::Task<std::shared_ptr<KelmDevice>> CreateNew(
        QString name, QString id, Model::IDeviceManager* deviceManager,
        std::shared_ptr<Platform::IDispatcher> dispatcher = Platform::Dispatcher::ForCurrentThread());
    static bool IsKelmDevice(const Model::DeviceDiscoveryInformation& info);
    // The commit loops and confirmation watchers of every connection still
    // running (each waits on a timer of the UI thread's event loop): the
    // process runs its loop until none is left before it ends, or their
    // frames, and the connections they hold, are never freed.
    static int LoopsRunning();

    KelmDevice(PrivateTag, QString name, QString id, Model::IDeviceManager* deviceManager,
               std::shared_ptr<Platform::IDispatcher> dispatcher);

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
    Platform::Event<Model::StatusChange>& OnStatusChanged() override { return m_onStatusChanged; }
    Platform::Event<Model::SettingsWordChange>& OnSettingsChanged() override {
        return m_onSettingsChanged;
    }
    QDateTime LastStatusTime() const override;
    std::uint64_t UnconfirmedFields() const override;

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
    QCoro::Task<Model::EChangeResult> RequestChange(Model::SettingsChange change) override;

    // IManagedDevice. A send that fails inside a check is dropped: the next
    // check tries again.
    QCoro::Task<bool> CheckAlive(std::uint32_t tickNow) override;
    void OnDatagramReceived(Platform::DataReader& reader) override;
    void SetStream(std::shared_ptr<Platform::IOutputStream> stream) override;

private:
    QCoro::Task<bool> Initialise();

    // One awaited change: the fields no status has shown yet, and its result
    // once decided (under m_lock). The awaiting coroutine is resumed on the UI thread.
    struct Outcome;
    struct OutcomeAwaiter;
    // Under m_lock: decides every undecided outcome left with none of its
    // fields to wait for, or with one of `failed`; true when any was decided.
    bool DecideOutcomes(std::uint64_t failed, Model::EChangeResult failure);
    // UI thread: resumes the coroutines of the decided outcomes.
    void ResumeOutcomes();
    void ForgetOutcome(const std::shared_ptr<Outcome>& outcome);
    static std::uint64_t FieldsOf(const Model::SettingsChange& change);

    enum class EConfirmStep { Done, Wait, Resend, GaveUp };

    // With an outcome, it is registered in the same edit, so that the send
    // that takes the fields is the one that arms it.
    template <typename Edit>
    QCoro::Task<> Change(std::uint64_t fields, Edit edit, std::shared_ptr<Outcome> outcome = {});
    QCoro::Task<> Commit();
    bool TakePendingChange(KelmControlPacket& packet, bool& startWatcher);
    // Holds the connection only while it acts, so a dropped connection ends it.
    static QCoro::Task<> WatchConfirmation(std::weak_ptr<KelmDevice> weak);
    struct LoopCount;
    EConfirmStep NextConfirmationStep(std::uint32_t& waitMs);
    // Under m_lock: the tracked changes a valid status shows are confirmed;
    // true when the unconfirmed ones changed.
    // `confirmed` gets the tracked fields the status shows.
    bool ConfirmFrom(std::uint64_t word, bool& decided, std::uint64_t& confirmed);

    QCoro::Task<> SendGetInfoPacket();
    QCoro::Task<> SendKeepalivePacket();
    QCoro::Task<> SendControlPacket(KelmControlPacket packet);
    template <typename Packet>
    QCoro::Task<> Transmit(Packet packet);
    void MarkPacketSent();

    void OnRemoteStatus(Platform::DataReader& reader);
    void OnRemoteInfo(Platform::DataReader& reader);
    // For the metrics: a datagram of the unit's that is not taken.
    void CountDropped();

    const QString m_name;
    const QString m_id;
    Model::IDeviceManager* const m_deviceManager;
    const std::shared_ptr<Platform::IDispatcher> m_dispatcher;

    // Only the delivery thread uses the receive header, one datagram at a time.
    KelmHeader m_inHeader;
    const KelmHeader m_keepalivePacket;
    const KelmHeader m_getInfoPacket;
    KelmStatus m_status;  // its fields are atomic, so the UI reads it without the lock
    std::atomic<bool> m_alive{false};
    Platform::Event<Model::StatusChange> m_onStatusChanged;
    Platform::Event<Model::SettingsWordChange> m_onSettingsChanged;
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

    // Confirmation of the operator's changes, as SettingsFields masks: changed
    // but not sent yet; sent and waiting for a status that shows
    // m_expectedWord; given up on after the last try.
    std::uint64_t m_changedFields = 0;
    std::uint64_t m_awaitingFields = 0;
    std::uint64_t m_unconfirmedFields = 0;
    std::uint64_t m_expectedWord = 0;
    int m_tries = 0;
    std::uint32_t m_confirmDeadline = 0;
    bool m_watching = false;
    bool m_detached = false;
    std::vector<std::shared_ptr<Outcome>> m_outcomes;
    // The settings and button bits of the last valid status, once there was one.
    std::optional<std::uint64_t> m_lastSettings;
    // The whole word of the last control packet and when it left: a status
    // that shows its values soon after is the unit taking it, button states
    // included (they go with every packet, asked for or not).
    std::uint64_t m_sentWord = 0;
    std::uint32_t m_sentTick = 0;
    bool m_sentAny = false;
    // Milliseconds since the epoch of the last status; 0 before the first.
    std::atomic<std::int64_t> m_lastStatusMs{0};
};

}  // namespace KelmControl::ModelImpl
