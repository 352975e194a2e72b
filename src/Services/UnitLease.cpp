#include "Services/UnitLease.h"

#include <stdexcept>

namespace KelmControl::Services {

UnitLease::UnitLease(std::shared_ptr<Model::IKelmDevice> device, ChangeSource source,
                     Requester requester, Release release)
    : m_device(std::move(device)),
      m_source(std::move(source)),
      m_requester(std::move(requester)),
      m_release(std::move(release)) {}

UnitLease::~UnitLease() { Detach(); }

void UnitLease::Detach() {
    if (!m_release) return;
    auto release = std::move(m_release);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly, and before
    // the call, so that a nested Detach returns early.
    m_release = nullptr;
    release();
}

QCoro::Task<Model::EChangeResult> UnitLease::Request(Model::SettingsChange change,
                                                    ChangeSource source) {
    // A copy: the lease may be dropped while the change is under way.
    const Requester requester = m_requester;
    co_return co_await requester(std::move(change), std::move(source));
}

QCoro::Task<> UnitLease::Submit(Model::SettingsChange change) {
    const Requester requester = m_requester;
    const ChangeSource source = m_source;
    if (co_await requester(std::move(change), source) == Model::EChangeResult::Refused) {
        throw std::runtime_error("The connection could not send the change");
    }
}

namespace {

template <typename T>
Model::SettingsChange One(std::optional<T> Model::SettingsChange::*field, T value) {
    Model::SettingsChange change;
    change.*field = value;
    return change;
}

}  // namespace

using C = Model::SettingsChange;

QCoro::Task<> UnitLease::SetInputGain(std::uint8_t gain) { return Submit(One(&C::InputGain, gain)); }
QCoro::Task<> UnitLease::SetInputType(Model::EInputSel type) {
    return Submit(One(&C::InputType, type));
}
QCoro::Task<> UnitLease::SetEnableManualInputControl(bool enable) {
    return Submit(One(&C::ManualInputControlEnabled, enable));
}
QCoro::Task<> UnitLease::SetProgramButtonMode(Model::EButtonMode mode) {
    return Submit(One(&C::ProgramButtonMode, mode));
}
QCoro::Task<> UnitLease::SetProgramMutesTb(bool enable) {
    return Submit(One(&C::ProgramMutesTb, enable));
}
QCoro::Task<> UnitLease::SetProgramState(bool state) { return Submit(One(&C::ProgramState, state)); }
QCoro::Task<> UnitLease::SetTalkbackButtonMode(Model::EButtonMode mode) {
    return Submit(One(&C::TalkbackButtonMode, mode));
}
QCoro::Task<> UnitLease::SetTalkbackMutesPgm(bool enable) {
    return Submit(One(&C::TalkbackMutesPgm, enable));
}
QCoro::Task<> UnitLease::SetTalkbackState(bool state) {
    return Submit(One(&C::TalkbackState, state));
}
QCoro::Task<> UnitLease::SetFeedbackPotLimited(bool enable) {
    return Submit(One(&C::FeedbackPotLimited, enable));
}
QCoro::Task<> UnitLease::SetCuePotLimited(bool enable) {
    return Submit(One(&C::CuePotLimited, enable));
}
QCoro::Task<> UnitLease::ApplyChange(Model::SettingsChange change) {
    return Submit(std::move(change));
}

}  // namespace KelmControl::Services
