#pragma once

// A unit for the service tests: it records every change it is asked to send
// and, unless told to refuse, its status adopts the change as a unit would.

#include <QCoroTask>
#include <QList>
#include <optional>
#include <stdexcept>

#include "Model/IKelmDevice.h"
#include "Model/SettingsFields.h"
#include "Platform/Clock.h"
#include "support/ViewModelFakes.h"

namespace KelmControl::Testing {

class ServiceFakeUnit final : public Model::IKelmDevice {
public:
    explicit ServiceFakeUnit(QString name = QStringLiteral("A"),
                             QString address = QStringLiteral("10.0.0.1"))
        : m_name(std::move(name)),
          m_info(MakeDeviceInfo(address, QStringLiteral("41161"), m_name)) {}

    FakeKelmStatus status;
    // A refused change is still recorded in sent; only the status keeps its old values.
    bool refuses = false;
    // When set, ApplyChange throws this text and records nothing.
    std::optional<QString> failure;
    QList<Model::SettingsChange> sent;
    int detaches = 0;

    QString Name() const override { return m_name; }
    QString Id() const override { return m_info->Id(); }
    Model::DeviceInfoPtr Info() const override { return m_info; }
    bool Alive() const override { return status.valid; }
    QCoro::Task<bool> Connect() override { co_return true; }
    void Detach() override { ++detaches; }
    Platform::HostName MulticastIp() const override {
        return Platform::HostName(QStringLiteral("239.254.50.123"));
    }
    QString MulticastPort() const override { return QStringLiteral("6111"); }
    QString FirmwareVersion() const override { return QStringLiteral("v1.2"); }
    const Model::IKelmStatus& Status() const override { return status; }
    Platform::Event<Model::StatusChange>& OnStatusChanged() override { return m_changed; }
    Platform::Event<Model::SettingsWordChange>& OnSettingsChanged() override {
        return m_settingsChanged;
    }
    QDateTime LastStatusTime() const override { return {}; }
    std::uint64_t UnconfirmedFields() const override { return 0; }

    QCoro::Task<> ApplyChange(Model::SettingsChange change) override {
        if (failure) throw std::runtime_error(failure->toStdString());
        sent << change;
        if (!refuses) Adopt(change);
        co_return;
    }
    // Confirmed when the status adopts the change; a failure refuses it. A
    // refusing unit's change is given up on after `givesUpAfter`, as the
    // connection does after its last send.
    std::chrono::milliseconds givesUpAfter{1000};
    QCoro::Task<Model::EChangeResult> RequestChange(Model::SettingsChange change) override {
        if (!status.valid) co_return Model::EChangeResult::NotAnswering;
        if (failure) co_return Model::EChangeResult::Refused;
        sent << change;
        if (refuses) {
            co_await Platform::Clock::Delay(givesUpAfter);
            co_return Model::EChangeResult::NotConfirmed;
        }
        Adopt(change);
        co_return Model::EChangeResult::Confirmed;
    }
    // Single setters go through ApplyChange, so that a test sees every packet.
    QCoro::Task<> SetInputGain(std::uint8_t v) override { return One(&Ch::InputGain, v); }
    QCoro::Task<> SetInputType(Model::EInputSel v) override { return One(&Ch::InputType, v); }
    QCoro::Task<> SetEnableManualInputControl(bool v) override {
        return One(&Ch::ManualInputControlEnabled, v);
    }
    QCoro::Task<> SetProgramButtonMode(Model::EButtonMode v) override {
        return One(&Ch::ProgramButtonMode, v);
    }
    QCoro::Task<> SetProgramMutesTb(bool v) override { return One(&Ch::ProgramMutesTb, v); }
    QCoro::Task<> SetProgramState(bool v) override { return One(&Ch::ProgramState, v); }
    QCoro::Task<> SetTalkbackButtonMode(Model::EButtonMode v) override {
        return One(&Ch::TalkbackButtonMode, v);
    }
    QCoro::Task<> SetTalkbackMutesPgm(bool v) override { return One(&Ch::TalkbackMutesPgm, v); }
    QCoro::Task<> SetTalkbackState(bool v) override { return One(&Ch::TalkbackState, v); }
    QCoro::Task<> SetFeedbackPotLimited(bool v) override { return One(&Ch::FeedbackPotLimited, v); }
    QCoro::Task<> SetCuePotLimited(bool v) override { return One(&Ch::CuePotLimited, v); }

    // Tells what a connection tells of a status that shows `fields` changed
    // on the unit itself: its status event and its settings event.
    void ChangedOnTheUnit(std::uint64_t fields) {
        m_changed.Raise(this, Model::EStatusPart::ButtonStates | Model::EStatusPart::Settings);
        m_settingsChanged.Raise(this, Model::SettingsWordChange{0, fields, 0});
    }

    // Copies just the fields the change holds; the others keep their value in the status.
    void Adopt(const Model::SettingsChange& c) {
        if (c.InputGain) status.inputGain = *c.InputGain;
        if (c.InputType) status.inputType = *c.InputType;
        if (c.ManualInputControlEnabled)
            status.manualInputControlEnabled = *c.ManualInputControlEnabled;
        if (c.ProgramButtonMode) status.programButtonMode = *c.ProgramButtonMode;
        if (c.ProgramMutesTb) status.programMutesTb = *c.ProgramMutesTb;
        // Tests whether the field is present, not its value: a change that sets it to false is
        // adopted as well.
        if (c.ProgramState) status.programState = *c.ProgramState;
        if (c.TalkbackButtonMode) status.talkbackButtonMode = *c.TalkbackButtonMode;
        if (c.TalkbackMutesPgm) status.talkbackMutesPgm = *c.TalkbackMutesPgm;
        if (c.TalkbackState) status.talkbackState = *c.TalkbackState;
        if (c.FeedbackPotLimited) status.feedbackPotLimited = *c.FeedbackPotLimited;
        if (c.CuePotLimited) status.cuePotLimited = *c.CuePotLimited;
    }

private:
    using Ch = Model::SettingsChange;
    // Builds a change with exactly one field set, the one the member pointer names.
    // SetInputGain(200) thus sends a change with InputGain 200 and all else empty. Field and value
    // have separate template types, so each is deduced from its own argument.
    template <typename T, typename V>
    QCoro::Task<> One(std::optional<T> Ch::*field, V value) {
        Ch change;
        change.*field = value;
        // Passes a copy on, so the local change may end with this function.
        return ApplyChange(change);
    }

    QString m_name;
    Model::DeviceInfoPtr m_info;
    Platform::Event<Model::StatusChange> m_changed;
    Platform::Event<Model::SettingsWordChange> m_settingsChanged;
};

}  // namespace KelmControl::Testing
