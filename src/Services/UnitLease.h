#pragma once

#include <memory>

#include "Model/IKelmDevice.h"

namespace KelmControl::Services {

// One user's hold on a shared connection: everything goes to the connection
// but Detach, which gives the hold back (once). UI thread only.
class UnitLease final : public Model::IKelmDevice {
public:
    using Release = std::function<void()>;
    UnitLease(std::shared_ptr<Model::IKelmDevice> device, Release release);
    ~UnitLease() override;
    UnitLease(const UnitLease&) = delete;
    UnitLease& operator=(const UnitLease&) = delete;

    bool IsReleased() const { return !m_release; }

    QString Name() const override { return m_device->Name(); }
    QString Id() const override { return m_device->Id(); }
    Model::DeviceInfoPtr Info() const override { return m_device->Info(); }
    bool Alive() const override { return m_device->Alive(); }
    QCoro::Task<bool> Connect() override { return m_device->Connect(); }
    void Detach() override;

    Platform::HostName MulticastIp() const override { return m_device->MulticastIp(); }
    QString MulticastPort() const override { return m_device->MulticastPort(); }
    QString FirmwareVersion() const override { return m_device->FirmwareVersion(); }
    const Model::IKelmStatus& Status() const override { return m_device->Status(); }
    Platform::Event<Model::StatusChange>& OnStatusChanged() override {
        return m_device->OnStatusChanged();
    }
    QDateTime LastStatusTime() const override { return m_device->LastStatusTime(); }
    std::uint64_t UnconfirmedFields() const override { return m_device->UnconfirmedFields(); }

    QCoro::Task<> SetInputGain(std::uint8_t gain) override { return m_device->SetInputGain(gain); }
    QCoro::Task<> SetInputType(Model::EInputSel type) override {
        return m_device->SetInputType(type);
    }
    QCoro::Task<> SetEnableManualInputControl(bool enable) override {
        return m_device->SetEnableManualInputControl(enable);
    }
    QCoro::Task<> SetProgramButtonMode(Model::EButtonMode mode) override {
        return m_device->SetProgramButtonMode(mode);
    }
    QCoro::Task<> SetProgramMutesTb(bool enable) override {
        return m_device->SetProgramMutesTb(enable);
    }
    QCoro::Task<> SetProgramState(bool state) override { return m_device->SetProgramState(state); }
    QCoro::Task<> SetTalkbackButtonMode(Model::EButtonMode mode) override {
        return m_device->SetTalkbackButtonMode(mode);
    }
    QCoro::Task<> SetTalkbackMutesPgm(bool enable) override {
        return m_device->SetTalkbackMutesPgm(enable);
    }
    QCoro::Task<> SetTalkbackState(bool state) override {
        return m_device->SetTalkbackState(state);
    }
    QCoro::Task<> SetFeedbackPotLimited(bool enable) override {
        return m_device->SetFeedbackPotLimited(enable);
    }
    QCoro::Task<> SetCuePotLimited(bool enable) override {
        return m_device->SetCuePotLimited(enable);
    }
    QCoro::Task<> ApplyChange(Model::SettingsChange change) override {
        return m_device->ApplyChange(change);
    }

private:
    std::shared_ptr<Model::IKelmDevice> m_device;
    Release m_release;
};

}  // namespace KelmControl::Services
