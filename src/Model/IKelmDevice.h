#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <cstdint>

#include "Model/EButtonMode.h"
#include "Model/EChangeResult.h"
#include "Model/EInputSel.h"
#include "Model/IDevice.h"
#include "Model/IKelmStatus.h"
#include "Model/SettingsChange.h"
#include "Model/SettingsWordChange.h"
#include "Model/StatusChange.h"
#include "Platform/Event.h"
#include "Platform/HostName.h"

namespace KelmControl::Model {

// A connection to one opened unit, as the panel view model sees it.
class IKelmDevice : public virtual IDevice {
public:
    virtual Platform::HostName MulticastIp() const = 0;
    virtual QString MulticastPort() const = 0;
    virtual QString FirmwareVersion() const = 0;
    virtual const IKelmStatus& Status() const = 0;
    // What changed: raised on the delivery thread for a status, an info and
    // the confirmation a status brings, on the UI thread for liveness and for
    // the confirmation of the operator's changes. Never with no part.
    virtual Platform::Event<StatusChange>& OnStatusChanged() = 0;
    // Raised on the delivery thread when a valid status changes the settings
    // or button states (never for one that moves the meter alone), beside
    // OnStatusChanged; the first valid status is no change.
    virtual Platform::Event<SettingsWordChange>& OnSettingsChanged() = 0;
    // Local time at which the last status arrived; null before the first.
    virtual QDateTime LastStatusTime() const = 0;
    // The SettingsFields of the operator's changes that no status showed
    // after the last try; a status showing them or a new change clears them.
    virtual std::uint64_t UnconfirmedFields() const = 0;

    // Each completes at once when a commit loop is already running, otherwise
    // when the loop it starts has ended.
    virtual QCoro::Task<> SetInputGain(std::uint8_t gain) = 0;
    virtual QCoro::Task<> SetInputType(EInputSel type) = 0;
    virtual QCoro::Task<> SetEnableManualInputControl(bool enable) = 0;
    virtual QCoro::Task<> SetProgramButtonMode(EButtonMode mode) = 0;
    virtual QCoro::Task<> SetProgramMutesTb(bool enable) = 0;
    virtual QCoro::Task<> SetProgramState(bool state) = 0;
    virtual QCoro::Task<> SetTalkbackButtonMode(EButtonMode mode) = 0;
    virtual QCoro::Task<> SetTalkbackMutesPgm(bool enable) = 0;
    virtual QCoro::Task<> SetTalkbackState(bool state) = 0;
    virtual QCoro::Task<> SetFeedbackPotLimited(bool enable) = 0;
    virtual QCoro::Task<> SetCuePotLimited(bool enable) = 0;

    // Every field of the change in one edit of the outgoing word, so that they
    // leave together. The default applies them one setter after the other.
    virtual QCoro::Task<> ApplyChange(SettingsChange change);

    // The change as ApplyChange sends it, completed with what became of it
    // once that is known: a status showed every field (a field changed again
    // meanwhile follows the later value), or the last of the three sends went
    // unanswered, or nothing was sent (no valid status yet: NotAnswering; the
    // connection closed or its first send failed: Refused). The connection's
    // own resends are the only ones. Await it on the UI thread.
    virtual QCoro::Task<EChangeResult> RequestChange(SettingsChange change) = 0;
};

inline QCoro::Task<> IKelmDevice::ApplyChange(SettingsChange change) {
    if (change.InputGain) co_await SetInputGain(*change.InputGain);
    if (change.InputType) co_await SetInputType(*change.InputType);
    if (change.ManualInputControlEnabled) {
        co_await SetEnableManualInputControl(*change.ManualInputControlEnabled);
    }
    if (change.ProgramButtonMode) co_await SetProgramButtonMode(*change.ProgramButtonMode);
    if (change.ProgramMutesTb) co_await SetProgramMutesTb(*change.ProgramMutesTb);
    if (change.ProgramState) co_await SetProgramState(*change.ProgramState);
    if (change.TalkbackButtonMode) co_await SetTalkbackButtonMode(*change.TalkbackButtonMode);
    if (change.TalkbackMutesPgm) co_await SetTalkbackMutesPgm(*change.TalkbackMutesPgm);
    if (change.TalkbackState) co_await SetTalkbackState(*change.TalkbackState);
    if (change.FeedbackPotLimited) co_await SetFeedbackPotLimited(*change.FeedbackPotLimited);
    if (change.CuePotLimited) co_await SetCuePotLimited(*change.CuePotLimited);
}

}  // namespace KelmControl::Model
