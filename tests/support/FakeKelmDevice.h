#pragma once

// The one fake connection of the tests: the panel view model's and the
// services' (registry, OSC, presets) alike.

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "Model/IKelmDevice.h"
#include "Model/SettingsFields.h"
#include "Platform/Clock.h"
#include "Platform/HostName.h"
#include "DeviceInfos.h"

namespace KelmControl::Testing {

struct FakeKelmStatus final : Model::IKelmStatus {
    bool valid = false;
    Model::EInputSel inputType = Model::EInputSel::Line;
    std::uint8_t inputGain = 0;
    bool manualInputControlEnabled = false;
    Model::EButtonMode programButtonMode = Model::EButtonMode::Intelligent;
    bool programMutesTb = false;
    bool programState = false;
    Model::EButtonMode talkbackButtonMode = Model::EButtonMode::Intelligent;
    bool talkbackMutesPgm = false;
    bool talkbackState = false;
    bool feedbackPotLimited = false;
    bool cuePotLimited = false;
    std::uint32_t meterLevel = 0;

    bool IsValid() const override { return valid; }
    Model::EInputSel InputType() const override { return inputType; }
    std::uint8_t InputGain() const override { return inputGain; }
    bool ManualInputControlEnabled() const override { return manualInputControlEnabled; }
    Model::EButtonMode ProgramButtonMode() const override { return programButtonMode; }
    bool ProgramMutesTb() const override { return programMutesTb; }
    bool ProgramState() const override { return programState; }
    Model::EButtonMode TalkbackButtonMode() const override { return talkbackButtonMode; }
    bool TalkbackMutesPgm() const override { return talkbackMutesPgm; }
    bool TalkbackState() const override { return talkbackState; }
    bool FeedbackPotLimited() const override { return feedbackPotLimited; }
    bool CuePotLimited() const override { return cuePotLimited; }
    std::uint32_t MeterLevel() const override { return meterLevel; }
};

// A connection that records every field it is asked to send as one line of
// text ("SetInputGain 128") and every change as it would leave (`sent`, one
// entry per packet). With `adopts` its status takes a change up as a unit
// would, unless the unit `refuses`. The test raises its events from
// whichever thread it likes.
class FakeKelmDevice final : public Model::IKelmDevice {
public:
    FakeKelmDevice(QString name, Model::DeviceInfoPtr info)
        : m_name(std::move(name)), m_info(std::move(info)) {}
    // A unit at `address` on the control port, announced under its name.
    explicit FakeKelmDevice(QString name = QStringLiteral("A"),
                            const QString& address = QStringLiteral("10.0.0.1"))
        : m_name(std::move(name)),
          m_info(MakeDeviceInfo(address, QStringLiteral("41161"), m_name)) {}

    FakeKelmStatus status;
    Platform::HostName multicastIp{QStringLiteral("239.254.50.123")};
    QString multicastPort = QStringLiteral("6111");
    QString firmwareVersion = QStringLiteral("Unknown");
    bool alive = true;
    QDateTime lastStatusTime;
    std::uint64_t unconfirmedFields = 0;
    // Sending faults with this text when set; a requested change is refused.
    std::optional<QString> failure;
    // The status takes up what is sent, as a unit's next status would show it.
    bool adopts = false;
    // Shows nothing of what is sent: a requested change is given up on after
    // `givesUpAfter`, as the connection does after its last send.
    bool refuses = false;
    std::chrono::milliseconds givesUpAfter{1000};
    // Every change sent, in order (the UI thread's).
    QList<Model::SettingsChange> sent;

    QStringList Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int ConnectCount() const { return m_connects.load(); }
    int DetachCount() const { return m_detaches.load(); }
    void RaiseStatusChanged(Model::StatusChange parts) { m_statusChanged.Raise(this, parts); }
    // Tells what a connection tells of a status that shows `fields` changed
    // on the unit itself: its status event and its settings event.
    void ChangedOnTheUnit(std::uint64_t fields) {
        m_statusChanged.Raise(this,
                              Model::EStatusPart::ButtonStates | Model::EStatusPart::Settings);
        m_settingsChanged.Raise(this, Model::SettingsWordChange{0, fields, 0});
    }

    void Adopt(const Model::SettingsChange& c) {
        if (c.InputGain) status.inputGain = *c.InputGain;
        if (c.InputType) status.inputType = *c.InputType;
        if (c.ManualInputControlEnabled)
            status.manualInputControlEnabled = *c.ManualInputControlEnabled;
        if (c.ProgramButtonMode) status.programButtonMode = *c.ProgramButtonMode;
        if (c.ProgramMutesTb) status.programMutesTb = *c.ProgramMutesTb;
        if (c.ProgramState) status.programState = *c.ProgramState;
        if (c.TalkbackButtonMode) status.talkbackButtonMode = *c.TalkbackButtonMode;
        if (c.TalkbackMutesPgm) status.talkbackMutesPgm = *c.TalkbackMutesPgm;
        if (c.TalkbackState) status.talkbackState = *c.TalkbackState;
        if (c.FeedbackPotLimited) status.feedbackPotLimited = *c.FeedbackPotLimited;
        if (c.CuePotLimited) status.cuePotLimited = *c.CuePotLimited;
    }

    QString Name() const override { return m_name; }
    QString Id() const override { return m_info ? m_info->Id() : QString(); }
    Model::DeviceInfoPtr Info() const override { return m_info; }
    bool Alive() const override { return alive; }
    QCoro::Task<bool> Connect() override {
        ++m_connects;
        co_return true;
    }
    void Detach() override { ++m_detaches; }

    Platform::HostName MulticastIp() const override { return multicastIp; }
    QString MulticastPort() const override { return multicastPort; }
    QString FirmwareVersion() const override { return firmwareVersion; }
    const Model::IKelmStatus& Status() const override { return status; }
    Platform::Event<Model::StatusChange>& OnStatusChanged() override { return m_statusChanged; }
    Platform::Event<Model::SettingsWordChange>& OnSettingsChanged() override {
        return m_settingsChanged;
    }
    QDateTime LastStatusTime() const override { return lastStatusTime; }
    std::uint64_t UnconfirmedFields() const override { return unconfirmedFields; }

    // Each setter sends a change of its one field.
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

    QCoro::Task<> ApplyChange(Model::SettingsChange change) override {
        RecordLines(change);
        if (failure) throw std::runtime_error(failure->toStdString());
        Send(change);
        co_return;
    }
    // Not answering before a valid status; refused with `failure`; otherwise
    // sent, and confirmed unless the unit refuses.
    QCoro::Task<Model::EChangeResult> RequestChange(Model::SettingsChange change) override {
        if (!status.valid) co_return Model::EChangeResult::NotAnswering;
        if (failure) co_return Model::EChangeResult::Refused;
        RecordLines(change);
        Send(change);
        if (refuses) {
            co_await Platform::Clock::Delay(givesUpAfter);
            co_return Model::EChangeResult::NotConfirmed;
        }
        co_return Model::EChangeResult::Confirmed;
    }

private:
    using Ch = Model::SettingsChange;
    template <typename T, typename V>
    QCoro::Task<> One(std::optional<T> Ch::*field, V value) {
        Ch change;
        change.*field = value;
        return ApplyChange(change);
    }

    void Send(const Ch& change) {
        sent << change;
        if (adopts && !refuses) Adopt(change);
    }

    // One line per field, named after the setter that sends it.
    void RecordLines(const Ch& c) {
        std::lock_guard lock(m_mutex);
        const auto line = [this](const char* setter, int value) {
            m_calls << QLatin1String(setter) + u' ' + QString::number(value);
        };
        if (c.InputGain) line("SetInputGain", *c.InputGain);
        if (c.InputType) line("SetInputType", static_cast<int>(*c.InputType));
        if (c.ManualInputControlEnabled)
            line("SetEnableManualInputControl", *c.ManualInputControlEnabled);
        if (c.ProgramButtonMode)
            line("SetProgramButtonMode", static_cast<int>(*c.ProgramButtonMode));
        if (c.ProgramMutesTb) line("SetProgramMutesTb", *c.ProgramMutesTb);
        if (c.ProgramState) line("SetProgramState", *c.ProgramState);
        if (c.TalkbackButtonMode)
            line("SetTalkbackButtonMode", static_cast<int>(*c.TalkbackButtonMode));
        if (c.TalkbackMutesPgm) line("SetTalkbackMutesPgm", *c.TalkbackMutesPgm);
        if (c.TalkbackState) line("SetTalkbackState", *c.TalkbackState);
        if (c.FeedbackPotLimited) line("SetFeedbackPotLimited", *c.FeedbackPotLimited);
        if (c.CuePotLimited) line("SetCuePotLimited", *c.CuePotLimited);
    }

    QString m_name;
    Model::DeviceInfoPtr m_info;
    Platform::Event<Model::StatusChange> m_statusChanged;
    Platform::Event<Model::SettingsWordChange> m_settingsChanged;
    mutable std::mutex m_mutex;
    QStringList m_calls;
    std::atomic<int> m_connects{0};
    std::atomic<int> m_detaches{0};
};

}  // namespace KelmControl::Testing
