#include "KelmPanelViewModelImpl/KelmPanelViewModel.h"

#include <QStringList>
#include <cmath>
#include <mutex>
#include <utility>

#include "Model/SettingsFields.h"
#include "Platform/CompositeFormat.h"
#include "Platform/Culture.h"
#include "Platform/ResourceLoader.h"

namespace KelmControl::KelmPanelViewModelImpl {

namespace {

constexpr double GAIN_SCALE = 255.3;

struct FieldOfSetting {
    std::uint64_t setting;
    ViewModels::EPanelField field;
};

// Translates the connection's setting bits into the panel's field bits. A setting without an entry
// here is dropped by UnconfirmedFields, so a new panel setting needs a line in this table before
// it can show as unconfirmed.
constexpr FieldOfSetting PANEL_FIELDS[] = {
    {Model::SettingsFields::INPUT_GAIN, ViewModels::EPanelField::InputGain},
    {Model::SettingsFields::INPUT_TYPE, ViewModels::EPanelField::InputType},
    {Model::SettingsFields::MANUAL_INPUT_CONTROL, ViewModels::EPanelField::ManualInputControl},
    {Model::SettingsFields::PROGRAM_BUTTON_MODE, ViewModels::EPanelField::ProgramButtonMode},
    {Model::SettingsFields::PROGRAM_MUTES_TB, ViewModels::EPanelField::ProgramMutesTb},
    {Model::SettingsFields::PROGRAM_STATE, ViewModels::EPanelField::ProgramState},
    {Model::SettingsFields::TALKBACK_BUTTON_MODE, ViewModels::EPanelField::TalkbackButtonMode},
    {Model::SettingsFields::TALKBACK_MUTES_PGM, ViewModels::EPanelField::TalkbackMutesPgm},
    {Model::SettingsFields::TALKBACK_STATE, ViewModels::EPanelField::TalkbackState},
    {Model::SettingsFields::FEEDBACK_POT_LIMITED, ViewModels::EPanelField::FeedbackPotLimited},
    {Model::SettingsFields::CUE_POT_LIMITED, ViewModels::EPanelField::CuePotLimited},
};

}  // namespace

struct KelmPanelViewModel::Relay {
    // Runs on the UI thread. The parts are taken just before the update reads
    // the connection, so nothing that arrives later is missed.
    void Run() {
        Model::StatusChange parts;
        {
            std::lock_guard lock(mutex);
            parts = std::exchange(pending, Model::StatusChange());
        }
        if (owner) owner->OnRemoteStatusChanged(parts);
    }

    // Held while queueing, so the release queued by the view model's end
    // comes after every update: the update names the relay by a bare pointer,
    // which keeps queueing it free of allocations.
    std::mutex mutex;
    // What changed since the queued update was taken; not empty exactly
    // while one is queued, so no rate of statuses queues more than one.
    Model::StatusChange pending;
    bool closed = false;
    // Read and cleared on the UI thread only: null once the view model is gone.
    KelmPanelViewModel* owner = nullptr;
};

void KelmPanelViewModel::Forward(const std::shared_ptr<Relay>& relay,
                                 Platform::IDispatcher& dispatcher, Model::StatusChange parts) {
    if (!parts) return;
    Relay* const target = relay.get();
    std::lock_guard lock(relay->mutex);
    if (relay->closed) return;
    const bool queued = bool(relay->pending);
    relay->pending |= parts;
    if (queued) return;
    dispatcher.Post([target] { target->Run(); });
}

KelmPanelViewModel::KelmPanelViewModel(std::shared_ptr<Model::IKelmDevice> device,
                                       std::shared_ptr<Platform::IDispatcher> dispatcher)
    : m_device(std::move(device)),
      m_status(m_device->Status()),
      m_relay(std::make_shared<Relay>()) {
    UpdateDeviceInfo();
    m_dispatcher = std::move(dispatcher);
    m_relay->owner = this;

    // Runs on whatever thread the connection raises on: it only posts, and
    // touches the view model on the UI thread, if it still exists by then.
    m_statusSubscription = m_device->OnStatusChanged().Subscribe(
        [relay = m_relay, dispatcher = m_dispatcher](void*, const Model::StatusChange& parts) {
            Forward(relay, *dispatcher, parts);
        });
    // No Connect here: whoever opened the connection has (the registry, once
    // per open), and a panel on a connection OSC holds already shares it.
}

// The order matters: stop new notifications, make the queued updates harmless, then close the
// relay and queue its release behind them.
KelmPanelViewModel::~KelmPanelViewModel() {
    m_device->OnStatusChanged().Unsubscribe(m_statusSubscription);
    m_relay->owner = nullptr;
    // Queued after every update still waiting, it lets the relay go once they
    // have run, or with them when the dispatcher drops its work.
    std::lock_guard lock(m_relay->mutex);
    // Closing and posting under one lock leaves no gap in which Forward could queue an update
    // behind the release. The lock ends with this body, before m_relay is destroyed, so the mutex
    // outlives it.
    m_relay->closed = true;
    // The body is empty because the capture is the point: it keeps the relay alive until the
    // dispatcher destroys this item.
    m_dispatcher->Post([relay = m_relay] {});
}

// Only the names are compared, by the culture's rules; the Id does not break a tie.
int KelmPanelViewModel::CompareTo(const ViewModels::IKelmPanelViewModel& other) const {
    return Platform::Culture::Compare(m_device->Name(), other.Name());
}

QString KelmPanelViewModel::Id() const { return m_device->Id(); }
QString KelmPanelViewModel::Name() const { return m_device->Name(); }

QString KelmPanelViewModel::HostName() const {
    // The result is kept in a local so that the null test and the read use the same object.
    // Without info the text is empty, here and in the getters like it.
    const auto info = m_device->Info();
    return info ? info->HostName() : QString();
}

QString KelmPanelViewModel::UnicastIpAddress() const {
    const auto info = m_device->Info();
    return info ? info->Address().RawName() : QString();
}

QString KelmPanelViewModel::UnicastPort() const {
    const auto info = m_device->Info();
    return info ? info->Port() : QString();
}

QString KelmPanelViewModel::MulticastIpAddress() const {
    // Read from the connection and not from its info, so it does not depend on info being there.
    return m_device->MulticastIp().DisplayName();
}

QString KelmPanelViewModel::MulticastPort() const { return m_device->MulticastPort(); }

QString KelmPanelViewModel::DeviceModel() const {
    const auto info = m_device->Info();
    // Two things can be missing, the info and the model within it; both give an empty string.
    return info && info->Model() ? *info->Model() : QString();
}

QString KelmPanelViewModel::FirmwareVersion() const { return m_device->FirmwareVersion(); }
bool KelmPanelViewModel::IsDeviceAlive() const { return m_device->Alive(); }
bool KelmPanelViewModel::IsDeviceStatusValid() const { return m_status.IsValid(); }

double KelmPanelViewModel::InputGainPercent() const { return GainToPercent(m_status.InputGain()); }

ViewModels::EInputType KelmPanelViewModel::InputType() const {
    return Convert(m_status.InputType());
}

bool KelmPanelViewModel::ManualInputControlEnabled() const {
    return m_status.ManualInputControlEnabled();
}

ViewModels::EButtonMode KelmPanelViewModel::ProgramButtonMode() const {
    return Convert(m_status.ProgramButtonMode());
}

bool KelmPanelViewModel::ProgramMutesTb() const { return m_status.ProgramMutesTb(); }
bool KelmPanelViewModel::ProgramState() const { return m_status.ProgramState(); }

ViewModels::EButtonMode KelmPanelViewModel::TalkbackButtonMode() const {
    return Convert(m_status.TalkbackButtonMode());
}

bool KelmPanelViewModel::TalkbackMutesPgm() const { return m_status.TalkbackMutesPgm(); }
bool KelmPanelViewModel::TalkbackState() const { return m_status.TalkbackState(); }
bool KelmPanelViewModel::FeedbackPotLimited() const { return m_status.FeedbackPotLimited(); }
bool KelmPanelViewModel::CuePotLimited() const { return m_status.CuePotLimited(); }
std::uint32_t KelmPanelViewModel::MeterLevel() const { return m_status.MeterLevel(); }
QDateTime KelmPanelViewModel::LastStatusTime() const { return m_device->LastStatusTime(); }

std::uint32_t KelmPanelViewModel::UnconfirmedFields() const {
    const std::uint64_t settings = m_device->UnconfirmedFields();
    std::uint32_t fields = 0;
    for (const auto& entry : PANEL_FIELDS) {
        // Several bits may be set at once, and each is translated independently of the others.
        if ((settings & entry.setting) != 0) fields |= ViewModels::FieldBit(entry.field);
    }
    return fields;
}

// Each setter keeps its own reference to the connection so that a dropped
// view model cannot pull the connection away from under a running commit.
QCoro::Task<> KelmPanelViewModel::SetInputGainPercent(double percent) {
    // The coroutine's frame would otherwise hold only a bare this. No member may be used after the
    // wait, here or in the setters below, because the view model may be gone by then.
    const auto device = m_device;
    co_await device->SetInputGain(PercentToGain(percent));
}

QCoro::Task<> KelmPanelViewModel::SetInputType(ViewModels::EInputType type) {
    const auto device = m_device;
    // The conversion has a fallback, so an Invalid type is sent to the device as Line.
    co_await device->SetInputType(Convert(type));
}

QCoro::Task<> KelmPanelViewModel::SetManualInputControlEnabled(bool enable) {
    const auto device = m_device;
    co_await device->SetEnableManualInputControl(enable);
}

QCoro::Task<> KelmPanelViewModel::SetProgramButtonMode(ViewModels::EButtonMode mode) {
    const auto device = m_device;
    co_await device->SetProgramButtonMode(Convert(mode));
}

QCoro::Task<> KelmPanelViewModel::SetProgramMutesTb(bool enable) {
    const auto device = m_device;
    co_await device->SetProgramMutesTb(enable);
}

QCoro::Task<> KelmPanelViewModel::SetProgramState(bool state) {
    const auto device = m_device;
    co_await device->SetProgramState(state);
}

QCoro::Task<> KelmPanelViewModel::SetTalkbackButtonMode(ViewModels::EButtonMode mode) {
    const auto device = m_device;
    co_await device->SetTalkbackButtonMode(Convert(mode));
}

QCoro::Task<> KelmPanelViewModel::SetTalkbackMutesPgm(bool enable) {
    const auto device = m_device;
    co_await device->SetTalkbackMutesPgm(enable);
}

QCoro::Task<> KelmPanelViewModel::SetTalkbackState(bool state) {
    const auto device = m_device;
    co_await device->SetTalkbackState(state);
}

QCoro::Task<> KelmPanelViewModel::SetFeedbackPotLimited(bool enable) {
    const auto device = m_device;
    co_await device->SetFeedbackPotLimited(enable);
}

QCoro::Task<> KelmPanelViewModel::SetCuePotLimited(bool enable) {
    const auto device = m_device;
    co_await device->SetCuePotLimited(enable);
}

void KelmPanelViewModel::DetachDevice() { m_device->Detach(); }

// The scale lies a little above the largest byte, so a gain of 128 reads as about 50.14 percent
// and 255 as about 99.88, not 100.
double KelmPanelViewModel::GainToPercent(std::uint8_t gain) { return gain * 100.0 / GAIN_SCALE; }

// The inverse of GainToPercent, rounded to the nearest step: the added 50 becomes one half after
// the division. 50 percent gives 12815 / 100 = 128.15, so 128. A gain turned into a percentage and
// back lands near the middle of its step, so small floating-point errors do not change it.
std::uint8_t KelmPanelViewModel::PercentToGain(double percent) {
    const double v = (percent * GAIN_SCALE + 50.0) / 100.0;
    // Clamped before the conversion: a huge or NaN value has no integer form.
    if (!(v >= 0.0)) return 0;
    // Reached by 100 percent, which comes to 255.8. The test also keeps the cast below within the
    // range of a byte.
    if (v >= 255.0) return 255;
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(v));
}

// A device value with no counterpart in the panel becomes Invalid, so it is not shown as a real
// input type.
ViewModels::EInputType KelmPanelViewModel::Convert(Model::EInputSel type) {
    switch (type) {
        case Model::EInputSel::Line:
            return ViewModels::EInputType::Line;
        case Model::EInputSel::Mic:
            return ViewModels::EInputType::Mic;
        case Model::EInputSel::Phantom:
            return ViewModels::EInputType::Phantom;
        default:
            return ViewModels::EInputType::Invalid;
    }
}

// Not a full inverse of the conversion above: Invalid has no counterpart in the model and becomes
// Line.
Model::EInputSel KelmPanelViewModel::Convert(ViewModels::EInputType type) {
    switch (type) {
        case ViewModels::EInputType::Phantom:
            return Model::EInputSel::Phantom;
        case ViewModels::EInputType::Mic:
            return Model::EInputSel::Mic;
        case ViewModels::EInputType::Line:
        default:
            return Model::EInputSel::Line;
    }
}

// As with the input type, an unlisted mode becomes Invalid instead of passing for a real one.
ViewModels::EButtonMode KelmPanelViewModel::Convert(Model::EButtonMode mode) {
    switch (mode) {
        case Model::EButtonMode::Intelligent:
            return ViewModels::EButtonMode::Intelligent;
        case Model::EButtonMode::Momentary:
            return ViewModels::EButtonMode::Momentary;
        case Model::EButtonMode::Latching:
            return ViewModels::EButtonMode::Latching;
        case Model::EButtonMode::Cough:
            return ViewModels::EButtonMode::Cough;
        case Model::EButtonMode::AlwaysOn:
            return ViewModels::EButtonMode::AlwaysOn;
        case Model::EButtonMode::AlwaysOff:
            return ViewModels::EButtonMode::AlwaysOff;
        default:
            return ViewModels::EButtonMode::Invalid;
    }
}

// Invalid and unlisted modes become Intelligent, so a mode read as Invalid does not survive being
// written back.
Model::EButtonMode KelmPanelViewModel::Convert(ViewModels::EButtonMode mode) {
    switch (mode) {
        case ViewModels::EButtonMode::Momentary:
            return Model::EButtonMode::Momentary;
        case ViewModels::EButtonMode::Latching:
            return Model::EButtonMode::Latching;
        case ViewModels::EButtonMode::Cough:
            return Model::EButtonMode::Cough;
        case ViewModels::EButtonMode::AlwaysOn:
            return Model::EButtonMode::AlwaysOn;
        case ViewModels::EButtonMode::AlwaysOff:
            return Model::EButtonMode::AlwaysOff;
        case ViewModels::EButtonMode::Intelligent:
        default:
            return Model::EButtonMode::Intelligent;
    }
}

void KelmPanelViewModel::OnRemoteStatusChanged(Model::StatusChange parts) {
    using Model::EStatusPart;
    if (parts.testFlag(EStatusPart::Info)) UpdateDeviceInfo();
    // Liveness first: a view shows the values of a unit that answers. The
    // shared arguments keep the update of a status free of allocations.
    const std::pair<EStatusPart, const Platform::PropertyChangedArgs*> notifications[] = {
        {EStatusPart::Liveness, &m_aliveArgs},  {EStatusPart::Settings, &m_settingsArgs},
        {EStatusPart::ButtonStates, &m_buttonStatesArgs}, {EStatusPart::Meter, &m_meterArgs},
        {EStatusPart::Info, &m_infoArgs},       {EStatusPart::Confirmation, &m_confirmationArgs},
    };
    for (const auto& [part, args] : notifications) {
        if (parts.testFlag(part)) m_propertyChanged.Raise(this, *args);
    }
}

void KelmPanelViewModel::UpdateDeviceInfo() {
    const QString format =
        Platform::ResourceLoader::GetString(QStringLiteral("DevicePropertiesText"));
    // A null format means there is no such resource, and the previous text stays. An empty but
    // non-null format is still used.
    if (format.isNull()) return;
    const auto info = m_device->Info();
    // The format refers to these by position, so their order must match the resource text. A
    // missing value is passed as an empty string and not left out, which would shift those after
    // it.
    const QStringList args{
        info ? info->Address().RawName() : QString(),
        info ? info->Port() : QString(),
        m_device->MulticastIp().DisplayName(),
        m_device->MulticastPort(),
        info ? info->HostName() : QString(),
        info && info->Model() ? *info->Model() : QString(),
        m_device->FirmwareVersion(),
    };
    m_deviceInfo = Platform::FormatComposite(format, args);
}

}  // namespace KelmControl::KelmPanelViewModelImpl
