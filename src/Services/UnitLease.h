#pragma once

#include <memory>

#include <functional>

#include "Model/IKelmDevice.h"
#include "Services/ChangeEntry.h"

namespace KelmControl::Services {

// One user's hold on a shared connection, for changes asked by one source:
// reads go to the connection, every change goes through the registry, which
// records who asked for it, and Detach gives the hold back (once). UI thread only.
class UnitLease final : public Model::IKelmDevice {
public:
    using Release = std::function<void()>;
    using Requester = std::function<QCoro::Task<Model::EChangeResult>(Model::SettingsChange,
                                                                      ChangeSource)>;
    UnitLease(std::shared_ptr<Model::IKelmDevice> device, ChangeSource source, Requester requester,
              Release release);
    ~UnitLease() override;
    UnitLease(const UnitLease&) = delete;
    UnitLease& operator=(const UnitLease&) = delete;

    // The change on behalf of `source`, with its result.
    QCoro::Task<Model::EChangeResult> Request(Model::SettingsChange change, ChangeSource source);
    const ChangeSource& Source() const { return m_source; }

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
    Platform::Event<Model::SettingsWordChange>& OnSettingsChanged() override {
        return m_device->OnSettingsChanged();
    }
    QDateTime LastStatusTime() const override { return m_device->LastStatusTime(); }
    std::uint64_t UnconfirmedFields() const override { return m_device->UnconfirmedFields(); }

    // The lease's own source; each completes with the result and faults
    // when the change was refused.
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
    QCoro::Task<Model::EChangeResult> RequestChange(Model::SettingsChange change) override {
        return Request(std::move(change), m_source);
    }

private:
    QCoro::Task<> Submit(Model::SettingsChange change);

    std::shared_ptr<Model::IKelmDevice> m_device;
    const ChangeSource m_source;
    Requester m_requester;
    // Doubles as the held/released flag: empty means there is nothing left to give back.
    Release m_release;
};

}  // namespace KelmControl::Services
