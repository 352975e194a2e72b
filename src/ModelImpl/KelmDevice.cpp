#include "ModelImpl/KelmDevice.h"

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "Common/Defs.h"
#include "Common/Settings.h"
#include "Model/SettingsFields.h"
#include "Platform/Clock.h"

namespace KelmControl::ModelImpl {

using Common::Defs;
using Common::Settings;
using Model::ECommand;
using Model::EStatusPart;

namespace {

const QString UNKNOWN_FIRMWARE = QStringLiteral("Unknown");
const QString VENDOR_WORD = QStringLiteral("QUILLMER");

// Milliseconds from `then` to `now`, modulo 2^32. A `then` slightly after
// `now` (stamped on another thread after `now` was taken) counts as no time.
std::uint32_t Elapsed(std::uint32_t now, std::uint32_t then) {
    // Unsigned subtraction survives the wrap of the tick counter: now 5 and then 4294967290 give
    // 11. A `then` just ahead of `now` would give almost 2^32 and look like a huge silence, hence
    // the tolerance check first.
    if (static_cast<std::uint32_t>(then - now) <= KelmDevice::STATUS_AHEAD_TOLERANCE_MS) return 0;
    return now - then;
}

}  // namespace

namespace {

std::atomic<int> g_loopsRunning{0};

}  // namespace

// Counts one running loop for as long as it lives.
struct KelmDevice::LoopCount {
    LoopCount() { ++g_loopsRunning; }
    ~LoopCount() { --g_loopsRunning; }
    LoopCount(const LoopCount&) = delete;
    LoopCount& operator=(const LoopCount&) = delete;
};

int KelmDevice::LoopsRunning() { return g_loopsRunning.load(); }

struct KelmDevice::Outcome {
    std::uint64_t remaining = 0;
    // Set by the send that takes its fields; before that no status can confirm it.
    bool armed = false;
    std::optional<Model::EChangeResult> result;
    std::coroutine_handle<> waiting;
};

struct KelmDevice::OutcomeAwaiter {
    KelmDevice& device;
    std::shared_ptr<Outcome> outcome;

    bool await_ready() const {
        std::lock_guard lock(device.m_lock);
        return outcome->result.has_value();
    }
    // A result decided after await_ready is handed over by a post to this
    // thread, which runs only after the handle is stored.
    void await_suspend(std::coroutine_handle<> handle) {
        std::lock_guard lock(device.m_lock);
        outcome->waiting = handle;
    }
    Model::EChangeResult await_resume() const {
        std::lock_guard lock(device.m_lock);
        return *outcome->result;
    }
};

KelmDevice::KelmDevice(PrivateTag, QString name, QString id, Model::IDeviceManager* deviceManager,
                       std::shared_ptr<Platform::IDispatcher> dispatcher)
    : m_name(std::move(name)),
      m_id(std::move(id)),
      m_deviceManager(deviceManager),
      m_dispatcher(std::move(dispatcher)),
      m_inHeader(ECommand::GetStatus, 0),
      m_keepalivePacket(ECommand::GetStatus, 0),
      m_getInfoPacket(ECommand::GetInfo, 0),
      m_multicastIp(Defs::DefaultMulticastIp),
      m_multicastPort(Defs::DefaultMulticastPort),
      m_firmwareVersion(UNKNOWN_FIRMWARE) {}

QCoro::Task<std::shared_ptr<KelmDevice>> KelmDevice::CreateNew(
    QString name, QString id, Model::IDeviceManager* deviceManager,
    std::shared_ptr<Platform::IDispatcher> dispatcher) {
    auto device = std::make_shared<KelmDevice>(PrivateTag{}, std::move(name), std::move(id),
                                               deviceManager, std::move(dispatcher));
    if (!co_await device->Initialise()) co_return std::shared_ptr<KelmDevice>{};
    co_return device;
}

QCoro::Task<bool> KelmDevice::Initialise() {
    auto self = shared_from_this();
    if (!m_deviceManager) co_return false;
    // AddDevice is expected to call SetStream on this object before it finishes; the check of
    // m_writer below depends on it.
    const Model::DeviceInfoPtr info = co_await m_deviceManager->AddDevice(self);
    if (!info) co_return false;
    {
        std::lock_guard lock(m_lock);
        // A record without a stream means the id was open already and this
        // connection was not registered: it could never be reached.
        if (!m_writer) co_return false;
        m_info = info;
        m_multicastIp = Platform::HostName(Defs::DefaultMulticastIp);
        m_multicastPort = Defs::DefaultMulticastPort;
        m_firmwareVersion = UNKNOWN_FIRMWARE;
    }
    m_alive = true;
    co_return true;
}

// Vendor and model must both be present and match; a missing attribute means no. The vendor may be
// given either as the id or as the word.
bool KelmDevice::IsKelmDevice(const Model::DeviceDiscoveryInformation& info) {
    const auto& vendor = info.VendorId();
    const auto& model = info.Model();
    const bool vendorMatches = vendor && (*vendor == Defs::QmVendorId || *vendor == VENDOR_WORD);
    const bool modelMatches =
        model && (*model == Defs::KelmModelId1 || *model == Defs::KelmModelId2);
    return vendorMatches && modelMatches;
}

Model::DeviceInfoPtr KelmDevice::Info() const {
    std::lock_guard lock(m_lock);
    return m_info;
}

Platform::HostName KelmDevice::MulticastIp() const {
    std::lock_guard lock(m_lock);
    return m_multicastIp;
}

QString KelmDevice::MulticastPort() const {
    std::lock_guard lock(m_lock);
    return m_multicastPort;
}

QString KelmDevice::FirmwareVersion() const {
    std::lock_guard lock(m_lock);
    return m_firmwareVersion;
}

// True means that both requests were sent, not that the unit answered. A failure of either send is
// reported as false and never thrown.
QCoro::Task<bool> KelmDevice::Connect() {
    auto self = shared_from_this();
    if (!Info()) co_return false;
    try {
        co_await SendGetInfoPacket();
        co_await SendKeepalivePacket();
    } catch (...) {
        co_return false;
    }
    co_return true;
}

void KelmDevice::Detach() {
    {
        std::lock_guard lock(m_lock);
        m_detached = true;  // a closed panel sends nothing more
        // Whatever waits for a change learns now: sent or not, no status
        // will be looked at for it any more.
        for (const auto& outcome : m_outcomes) {
            if (!outcome->result) {
                outcome->result = outcome->armed ? Model::EChangeResult::NotConfirmed
                                                 : Model::EChangeResult::Refused;
            }
        }
    }
    if (m_deviceManager) m_deviceManager->RemoveDevice(this);
    // At once: at the end of the run no event loop may be left to run a post.
    ResumeOutcomes();
}

QDateTime KelmDevice::LastStatusTime() const {
    // Zero stands for "no status yet" and becomes an invalid QDateTime, not the year 1970.
    const std::int64_t ms = m_lastStatusMs.load();
    return ms == 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms);
}

std::uint64_t KelmDevice::UnconfirmedFields() const {
    std::lock_guard lock(m_lock);
    return m_unconfirmedFields;
}

// The new writer is prepared outside the lock and then swapped in. A send already under way keeps
// the old writer alive through its own shared_ptr and finishes on it.
void KelmDevice::SetStream(std::shared_ptr<Platform::IOutputStream> stream) {
    auto writer = std::make_shared<Platform::DataWriter>(std::move(stream));
    writer->SetByteOrder(Platform::ByteOrder::LittleEndian);
    std::lock_guard lock(m_lock);
    m_writer = std::move(writer);
}

// Setters and commit.

template <typename Edit>
QCoro::Task<> KelmDevice::Change(std::uint64_t fields, Edit edit,
                                 std::shared_ptr<Outcome> outcome) {
    auto self = shared_from_this();
    bool markCleared;
    {
        std::lock_guard lock(m_lock);
        m_dirty = true;
        edit(m_controlPacket);
        m_changedFields |= fields;
        if (outcome) m_outcomes.push_back(std::move(outcome));
        markCleared = (m_unconfirmedFields & fields) != 0;
        m_unconfirmedFields &= ~fields;
    }
    if (markCleared) m_onStatusChanged.Raise(this, EStatusPart::Confirmation);
    co_await Commit();
}

namespace Fields = Model::SettingsFields;

namespace {

constexpr std::uint64_t SETTINGS_BITS = [] {
    std::uint64_t bits = 0;
    for (const std::uint64_t field : Fields::ALL) bits |= field;
    return bits;
}();

}  // namespace

// Like the other setters, this pairs a field mask with the matching packet edit. The lambda
// captures by value because it is moved into the coroutine and must not refer to this call's
// parameters.
QCoro::Task<> KelmDevice::SetInputGain(std::uint8_t gain) {
    return Change(Fields::INPUT_GAIN, [gain](KelmControlPacket& p) { p.SetInputGain(gain); });
}
QCoro::Task<> KelmDevice::SetInputType(Model::EInputSel type) {
    return Change(Fields::INPUT_TYPE, [type](KelmControlPacket& p) { p.SetInputType(type); });
}
QCoro::Task<> KelmDevice::SetEnableManualInputControl(bool enable) {
    return Change(Fields::MANUAL_INPUT_CONTROL,
                  [enable](KelmControlPacket& p) { p.SetManualInputControlEnabled(enable); });
}
QCoro::Task<> KelmDevice::SetProgramButtonMode(Model::EButtonMode mode) {
    return Change(Fields::PROGRAM_BUTTON_MODE,
                  [mode](KelmControlPacket& p) { p.SetProgramButtonMode(mode); });
}
QCoro::Task<> KelmDevice::SetProgramMutesTb(bool enable) {
    return Change(Fields::PROGRAM_MUTES_TB,
                  [enable](KelmControlPacket& p) { p.SetProgramMutesTb(enable); });
}
QCoro::Task<> KelmDevice::SetProgramState(bool state) {
    return Change(Fields::PROGRAM_STATE,
                  [state](KelmControlPacket& p) { p.SetProgramState(state); });
}
QCoro::Task<> KelmDevice::SetTalkbackButtonMode(Model::EButtonMode mode) {
    return Change(Fields::TALKBACK_BUTTON_MODE,
                  [mode](KelmControlPacket& p) { p.SetTalkbackButtonMode(mode); });
}
QCoro::Task<> KelmDevice::SetTalkbackMutesPgm(bool enable) {
    return Change(Fields::TALKBACK_MUTES_PGM,
                  [enable](KelmControlPacket& p) { p.SetTalkbackMutesPgm(enable); });
}
QCoro::Task<> KelmDevice::SetTalkbackState(bool state) {
    return Change(Fields::TALKBACK_STATE,
                  [state](KelmControlPacket& p) { p.SetTalkbackState(state); });
}
QCoro::Task<> KelmDevice::SetFeedbackPotLimited(bool enable) {
    return Change(Fields::FEEDBACK_POT_LIMITED,
                  [enable](KelmControlPacket& p) { p.SetFeedbackPotLimited(enable); });
}
QCoro::Task<> KelmDevice::SetCuePotLimited(bool enable) {
    return Change(Fields::CUE_POT_LIMITED,
                  [enable](KelmControlPacket& p) { p.SetCuePotLimited(enable); });
}

std::uint64_t KelmDevice::FieldsOf(const Model::SettingsChange& change) {
    std::uint64_t fields = 0;
    if (change.InputGain) fields |= Fields::INPUT_GAIN;
    if (change.InputType) fields |= Fields::INPUT_TYPE;
    if (change.ManualInputControlEnabled) fields |= Fields::MANUAL_INPUT_CONTROL;
    if (change.ProgramButtonMode) fields |= Fields::PROGRAM_BUTTON_MODE;
    if (change.ProgramMutesTb) fields |= Fields::PROGRAM_MUTES_TB;
    if (change.ProgramState) fields |= Fields::PROGRAM_STATE;
    if (change.TalkbackButtonMode) fields |= Fields::TALKBACK_BUTTON_MODE;
    if (change.TalkbackMutesPgm) fields |= Fields::TALKBACK_MUTES_PGM;
    if (change.TalkbackState) fields |= Fields::TALKBACK_STATE;
    if (change.FeedbackPotLimited) fields |= Fields::FEEDBACK_POT_LIMITED;
    if (change.CuePotLimited) fields |= Fields::CUE_POT_LIMITED;
    return fields;
}

namespace {

void Edit(KelmControlPacket& p, const Model::SettingsChange& change) {
        if (change.InputGain) p.SetInputGain(*change.InputGain);
        if (change.InputType) p.SetInputType(*change.InputType);
        if (change.ManualInputControlEnabled) {
            p.SetManualInputControlEnabled(*change.ManualInputControlEnabled);
        }
        if (change.ProgramButtonMode) p.SetProgramButtonMode(*change.ProgramButtonMode);
        if (change.ProgramMutesTb) p.SetProgramMutesTb(*change.ProgramMutesTb);
        if (change.ProgramState) p.SetProgramState(*change.ProgramState);
        if (change.TalkbackButtonMode) p.SetTalkbackButtonMode(*change.TalkbackButtonMode);
        if (change.TalkbackMutesPgm) p.SetTalkbackMutesPgm(*change.TalkbackMutesPgm);
        if (change.TalkbackState) p.SetTalkbackState(*change.TalkbackState);
        if (change.FeedbackPotLimited) p.SetFeedbackPotLimited(*change.FeedbackPotLimited);
        if (change.CuePotLimited) p.SetCuePotLimited(*change.CuePotLimited);
}

}  // namespace

QCoro::Task<> KelmDevice::ApplyChange(Model::SettingsChange change) {
    return Change(FieldsOf(change), [change](KelmControlPacket& p) { Edit(p, change); });
}

QCoro::Task<Model::EChangeResult> KelmDevice::RequestChange(Model::SettingsChange change) {
    auto self = shared_from_this();
    const std::uint64_t fields = FieldsOf(change);
    std::optional<Model::EChangeResult> early;
    {
        std::lock_guard lock(m_lock);
        if (m_detached || !m_writer) {
            early = Model::EChangeResult::Refused;
        } else if (!m_status.IsValid()) {
            // Before the unit's own word is known, sending would reset its other settings.
            early = Model::EChangeResult::NotAnswering;
        } else if (fields == 0) {
            early = Model::EChangeResult::Confirmed;
        }
    }
    if (early) co_return *early;
    auto outcome = std::make_shared<Outcome>();
    outcome->remaining = fields;
    try {
        co_await Change(
            fields, [change](KelmControlPacket& p) { Edit(p, change); }, outcome);
    } catch (...) {
        // The loop this change started could not send: it is tracked no
        // longer, so no resend goes out for a change reported as refused.
        std::lock_guard lock(m_lock);
        m_awaitingFields &= ~fields;
        if (m_awaitingFields == 0) m_tries = 0;
        if (!outcome->result) outcome->result = Model::EChangeResult::Refused;
    }
    // Named: GCC 12 destroys an aggregate temporary of a co_await expression twice.
    OutcomeAwaiter awaiter{*this, outcome};
    const Model::EChangeResult result = co_await awaiter;
    ForgetOutcome(outcome);
    co_return result;
}

bool KelmDevice::DecideOutcomes(std::uint64_t failed, Model::EChangeResult failure) {
    bool decided = false;
    for (const auto& outcome : m_outcomes) {
        if (outcome->result) continue;
        if (outcome->armed && outcome->remaining == 0) {
            outcome->result = Model::EChangeResult::Confirmed;
        } else if ((outcome->remaining & failed) != 0) {
            outcome->result = failure;
        } else {
            continue;
        }
        decided = true;
    }
    return decided;
}

void KelmDevice::ResumeOutcomes() {
    std::vector<std::coroutine_handle<>> ready;
    {
        std::lock_guard lock(m_lock);
        for (const auto& outcome : m_outcomes) {
            if (outcome->result && outcome->waiting) {
                ready.push_back(std::exchange(outcome->waiting, {}));
            }
        }
    }
    for (const auto handle : ready) handle.resume();
}

void KelmDevice::ForgetOutcome(const std::shared_ptr<Outcome>& outcome) {
    std::lock_guard lock(m_lock);
    std::erase(m_outcomes, outcome);
}

QCoro::Task<> KelmDevice::Commit() {
    auto self = shared_from_this();
    {
        std::lock_guard lock(m_lock);
        if (m_isSleeping) co_return;  // the running loop sends the change
        m_isSleeping = true;
    }
    const LoopCount counted;
    // A failed send ends no loop: the next round carries the whole word again,
    // and the loop always ends with m_isSleeping cleared.
    std::exception_ptr failure;
    KelmControlPacket packet;
    bool startWatcher = false;
    while (TakePendingChange(packet, startWatcher)) {
        if (startWatcher) WatchConfirmation(weak_from_this());
        try {
            co_await SendControlPacket(packet);
        } catch (...) {
            failure = std::current_exception();
        }
        co_await Platform::Clock::Delay(COMMIT_INTERVAL);
    }
    if (failure) std::rethrow_exception(failure);
}

// Takes the word to send together with clearing m_dirty, so a status decoded
// meanwhile can neither slip in before the edit is copied nor be lost after.
// The changes it carries now wait for a status to show them.
bool KelmDevice::TakePendingChange(KelmControlPacket& packet, bool& startWatcher) {
    const std::uint32_t now = Platform::Clock::Ticks();
    std::lock_guard lock(m_lock);
    startWatcher = false;
    if (!m_dirty) {
        m_isSleeping = false;
        return false;
    }
    m_dirty = false;
    packet = m_controlPacket;
    const std::uint64_t word = packet.Data64();
    m_sentWord = word;
    m_sentTick = now;
    m_sentAny = true;
    if (m_changedFields != 0) {
        for (const auto& outcome : m_outcomes) outcome->armed = true;
        m_expectedWord = (m_expectedWord & ~m_changedFields) | (word & m_changedFields);
        m_awaitingFields |= m_changedFields;
        m_changedFields = 0;
        m_tries = 1;
    } else if (m_awaitingFields != 0) {
        ++m_tries;
    }
    m_confirmDeadline = now + CONFIRM_TIMEOUT_MS;
    if (m_awaitingFields != 0 && !m_watching && !m_detached) {
        m_watching = true;
        startWatcher = true;
    }
    return true;
}

// Confirmation.

QCoro::Task<> KelmDevice::WatchConfirmation(std::weak_ptr<KelmDevice> weak) {
    const LoopCount counted;
    for (;;) {
        std::uint32_t waitMs = 0;
        {
            const auto self = weak.lock();
            if (!self) co_return;
            switch (self->NextConfirmationStep(waitMs)) {
                case EConfirmStep::Done:
                    self->ResumeOutcomes();
                    co_return;
                case EConfirmStep::GaveUp:
                    self->m_onStatusChanged.Raise(self.get(), EStatusPart::Confirmation);
                    self->ResumeOutcomes();
                    co_return;
                case EConfirmStep::Resend:
                    if (self->m_deviceManager) self->m_deviceManager->Counters().CountResend();
                    try {
                        co_await self->Commit();
                    } catch (...) {
                        // A failed send is one of the tries.
                    }
                    waitMs = static_cast<std::uint32_t>(COMMIT_INTERVAL.count());
                    break;
                case EConfirmStep::Wait:
                    break;
            }
        }
        co_await Platform::Clock::Delay(std::chrono::milliseconds(waitMs));
    }
}

KelmDevice::EConfirmStep KelmDevice::NextConfirmationStep(std::uint32_t& waitMs) {
    const std::uint32_t now = Platform::Clock::Ticks();
    std::lock_guard lock(m_lock);
    if (m_detached || m_awaitingFields == 0) {
        DecideOutcomes(m_awaitingFields, Model::EChangeResult::NotConfirmed);
        m_watching = false;
        return EConfirmStep::Done;
    }
    const auto remaining = static_cast<std::int32_t>(m_confirmDeadline - now);
    if (remaining > 0) {
        waitMs = static_cast<std::uint32_t>(remaining);
        return EConfirmStep::Wait;
    }
    if (m_dirty) {  // a send is on its way already
        waitMs = static_cast<std::uint32_t>(COMMIT_INTERVAL.count());
        return EConfirmStep::Wait;
    }
    if (m_tries < MAX_TRIES) {
        // The operator's values, over whatever statuses brought into the word since.
        m_controlPacket.SetData64((m_controlPacket.Data64() & ~m_awaitingFields) |
                                  (m_expectedWord & m_awaitingFields));
        m_dirty = true;
        return EConfirmStep::Resend;
    }
    DecideOutcomes(m_awaitingFields, Model::EChangeResult::NotConfirmed);
    m_unconfirmedFields |= m_awaitingFields;
    m_awaitingFields = 0;
    m_tries = 0;
    m_watching = false;
    return EConfirmStep::GaveUp;
}

bool KelmDevice::ConfirmFrom(std::uint64_t word, bool& decided, std::uint64_t& confirmed) {
    const std::uint64_t tracked = m_awaitingFields | m_unconfirmedFields;
    if (tracked == 0) return false;
    const std::uint64_t differing = word ^ m_expectedWord;
    for (const std::uint64_t field : Fields::ALL) {
        if ((tracked & field) != 0 && (differing & field) == 0) confirmed |= field;
    }
    if (confirmed != 0 && !m_outcomes.empty()) {
        for (const auto& outcome : m_outcomes) {
            if (outcome->armed) outcome->remaining &= ~confirmed;
        }
        decided = DecideOutcomes(0, Model::EChangeResult::Confirmed);
    }
    m_awaitingFields &= ~confirmed;
    if (m_awaitingFields == 0) m_tries = 0;
    const std::uint64_t before = m_unconfirmedFields;
    m_unconfirmedFields &= ~confirmed;
    return m_unconfirmedFields != before;
}

// Sending.

QCoro::Task<> KelmDevice::SendGetInfoPacket() { return Transmit(m_getInfoPacket); }

QCoro::Task<> KelmDevice::SendKeepalivePacket() {
    auto self = shared_from_this();
    co_await Transmit(m_keepalivePacket);
    // Reached only if the send did not throw, so a failed keepalive stays due and the next
    // CheckAlive tries again.
    MarkPacketSent();
}

QCoro::Task<> KelmDevice::SendControlPacket(KelmControlPacket packet) {
    auto self = shared_from_this();
    co_await Transmit(packet);
    MarkPacketSent();
}

// Takes the packet by value, so edits made while it waits for its turn cannot alter what is sent.
// Throws when there is no stream or the send fails; the callers decide what to do.
template <typename Packet>
QCoro::Task<> KelmDevice::Transmit(Packet packet) {
    auto self = shared_from_this();
    // Held until the coroutine ends. Otherwise a second send could clear or refill the shared
    // writer while the first is still storing.
    const auto guard = co_await m_sendLock.Lock();
    // A copy: SetStream may replace the writer while this send is under way.
    std::shared_ptr<Platform::DataWriter> writer;
    {
        std::lock_guard lock(m_lock);
        writer = m_writer;
    }
    if (!writer) throw std::runtime_error("The connection has no output stream");
    writer->Clear();
    packet.Serialise(*writer);
    co_await writer->StoreAsync();
    co_await writer->FlushAsync();
}

void KelmDevice::MarkPacketSent() {
    const std::uint32_t now = Platform::Clock::Ticks();
    std::lock_guard lock(m_lock);
    m_tickLastPacketSent = now;
}

// Liveness.

QCoro::Task<bool> KelmDevice::CheckAlive(std::uint32_t tickNow) {
    auto self = shared_from_this();
    bool alive;
    bool keepaliveDue;
    bool revived;
    bool infoWanted;
    {
        std::lock_guard lock(m_lock);
        alive = m_statusSinceSilence &&
                Elapsed(tickNow, m_tickLastStatusReceived) <= Settings::KeepaliveTimeoutMs;
        if (!alive) m_statusSinceSilence = false;
        keepaliveDue = Elapsed(tickNow, m_tickLastPacketSent) > Settings::NetworkRefreshTimeMs;
        revived = alive && !m_alive.load();
        if (revived) m_infoStale = true;
        infoWanted = !m_deviceInfo.IsValid() || m_infoStale;
    }
    if (infoWanted) {
        try {
            co_await SendGetInfoPacket();
        } catch (...) {
        }
    }
    if (keepaliveDue) {
        try {
            co_await SendKeepalivePacket();
        } catch (...) {
        }
    }

    if (m_alive.exchange(alive) != alive) m_onStatusChanged.Raise(this, EStatusPart::Liveness);
    co_return alive;
}

// Receiving.

void KelmDevice::OnDatagramReceived(Platform::DataReader& reader) {
    if (m_inHeader.Deserialise(reader)) {
        switch (m_inHeader.Command()) {
            case ECommand::Status:
                OnRemoteStatus(reader);  // counts a bad payload itself, off the common path
                return;
            case ECommand::Info:
                OnRemoteInfo(reader);
                if (m_deviceInfo.IsValid()) return;
                break;
            default:
                break;  // requests are the application's own commands
        }
    }
    CountDropped();
}

void KelmDevice::CountDropped() {
    if (m_deviceManager) m_deviceManager->Counters().CountDropped();
}

void KelmDevice::OnRemoteStatus(Platform::DataReader& reader) {
    const std::uint32_t now = Platform::Clock::Ticks();
    const auto wallClock = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    m_lastStatusMs.store(wallClock.count());
    Model::StatusChange parts;
    bool decided = false;
    std::optional<Model::SettingsWordChange> settingsChange;
    {
        std::lock_guard lock(m_lock);
        m_tickLastStatusReceived = now;
        m_statusSinceSilence = true;
        const std::uint64_t before = m_status.Word();
        const bool wasValid = m_status.IsValid();
        if (m_status.DeserialisePayload(reader)) {
            if (!m_dirty) m_controlPacket.SetRawSettings(m_status.RawSettings());
            // A status that is valid again may repeat the last word: all of it is news.
            parts = wasValid ? KelmStatus::Difference(before, m_status.Word())
                             : EStatusPart::Liveness | EStatusPart::Settings |
                                   EStatusPart::ButtonStates | EStatusPart::Meter;
        }
        // A repeated status confirms as well as a changed one.
        if (m_status.IsValid()) {
            const std::uint64_t word = m_status.Word();
            std::uint64_t confirmed = 0;
            if (ConfirmFrom(word, decided, confirmed)) parts |= EStatusPart::Confirmation;
            const std::uint64_t settings = word & SETTINGS_BITS;
            if (m_lastSettings && *m_lastSettings != settings) {
                const std::uint64_t differing = *m_lastSettings ^ settings;
                const bool sentLately =
                    m_sentAny && now - m_sentTick <= CONFIRM_TIMEOUT_MS * MAX_TRIES;
                const std::uint64_t asSent = sentLately ? ~(settings ^ m_sentWord) : 0;
                std::uint64_t own = 0;
                for (const std::uint64_t field : Fields::ALL) {
                    if ((differing & field) == 0) continue;
                    if ((confirmed & field) != 0 || (asSent & field) == field) own |= field;
                }
                settingsChange = Model::SettingsWordChange{*m_lastSettings, settings, own};
            }
            m_lastSettings = settings;
        } else {
            CountDropped();
        }
    }
    if (parts) m_onStatusChanged.Raise(this, parts);
    if (settingsChange) m_onSettingsChanged.Raise(this, *settingsChange);
    // The awaiting coroutines run on the UI thread; only a confirmation posts.
    if (decided) {
        m_dispatcher->Post([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->ResumeOutcomes();
        });
    }
}

void KelmDevice::OnRemoteInfo(Platform::DataReader& reader) {
    bool changed;
    {
        std::lock_guard lock(m_lock);
        changed = m_deviceInfo.DeserialisePayload(reader);
        if (m_deviceInfo.IsValid()) m_infoStale = false;
        if (changed) {
            if (auto address = Platform::HostName::TryCreate(m_deviceInfo.MulticastAddress())) {
                m_multicastIp = *address;
            }
            m_multicastPort = m_deviceInfo.MulticastPort();
            m_firmwareVersion = KelmInfo::FirmwareText(m_deviceInfo.FirmwareVersion());
        }
    }
    if (changed) m_onStatusChanged.Raise(this, EStatusPart::Info);
}

}  // namespace KelmControl::ModelImpl
