#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <cstdint>

#include "Platform/PropertyChanged.h"
#include "ViewModels/EButtonMode.h"
#include "ViewModels/EInputType.h"
#include "ViewModels/EPanelField.h"
#include "ViewModels/PanelProperties.h"

namespace KelmControl::ViewModels {

// One open unit in operator terms. Getters read through to the connection;
// PropertyChanged is raised on the UI thread, once for each part of the state
// that changed, with the names of PanelProperties.
class IKelmPanelViewModel : public Platform::INotifyPropertyChanged {
public:
    virtual int CompareTo(const IKelmPanelViewModel& other) const = 0;

    virtual QString Id() const = 0;
    virtual QString Name() const = 0;
    // Null until first built.
    virtual QString DeviceInfo() const = 0;
    virtual QString HostName() const = 0;
    virtual QString UnicastIpAddress() const = 0;
    virtual QString UnicastPort() const = 0;
    virtual QString MulticastIpAddress() const = 0;
    virtual QString MulticastPort() const = 0;
    // Null when the unit advertises no model.
    virtual QString DeviceModel() const = 0;
    virtual QString FirmwareVersion() const = 0;
    virtual bool IsDeviceAlive() const = 0;
    virtual bool IsDeviceStatusValid() const = 0;
    virtual double InputGainPercent() const = 0;
    virtual EInputType InputType() const = 0;
    virtual bool ManualInputControlEnabled() const = 0;
    virtual EButtonMode ProgramButtonMode() const = 0;
    virtual bool ProgramMutesTb() const = 0;
    virtual bool ProgramState() const = 0;
    virtual EButtonMode TalkbackButtonMode() const = 0;
    virtual bool TalkbackMutesPgm() const = 0;
    virtual bool TalkbackState() const = 0;
    virtual bool FeedbackPotLimited() const = 0;
    virtual bool CuePotLimited() const = 0;
    virtual std::uint32_t MeterLevel() const = 0;
    // Local time at which the last status arrived; null before the first.
    virtual QDateTime LastStatusTime() const = 0;
    // EPanelField bits of the operator's changes that no status confirmed
    // after the resends.
    virtual std::uint32_t UnconfirmedFields() const = 0;

    virtual QCoro::Task<> SetInputGainPercent(double percent) = 0;
    virtual QCoro::Task<> SetInputType(EInputType type) = 0;
    virtual QCoro::Task<> SetManualInputControlEnabled(bool enable) = 0;
    virtual QCoro::Task<> SetProgramButtonMode(EButtonMode mode) = 0;
    virtual QCoro::Task<> SetProgramMutesTb(bool enable) = 0;
    virtual QCoro::Task<> SetProgramState(bool state) = 0;
    virtual QCoro::Task<> SetTalkbackButtonMode(EButtonMode mode) = 0;
    virtual QCoro::Task<> SetTalkbackMutesPgm(bool enable) = 0;
    virtual QCoro::Task<> SetTalkbackState(bool state) = 0;
    virtual QCoro::Task<> SetFeedbackPotLimited(bool enable) = 0;
    virtual QCoro::Task<> SetCuePotLimited(bool enable) = 0;
    virtual void DetachDevice() = 0;
};

}  // namespace KelmControl::ViewModels
