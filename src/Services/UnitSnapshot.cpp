#include "Services/UnitSnapshot.h"

#include <cmath>
#include <tuple>

#include "Services/GainDecibels.h"
#include "Services/UnitFields.h"

namespace KelmControl::Services {

// Without device info the host name and model stay empty, while the rest is still read.
UnitSnapshot UnitSnapshot::Of(const Model::IKelmDevice& device) {
    UnitSnapshot s;
    s.Name = device.Name();
    s.Id = device.Id();
    if (const auto info = device.Info()) {
        s.HostName = info->HostName();
        s.Model = info->Model().value_or(QString());
    }
    s.FirmwareVersion = device.FirmwareVersion();
    s.MulticastAddress = device.MulticastIp().DisplayName();
    s.MulticastPort = device.MulticastPort();
    s.Alive = device.Alive();
    const Model::IKelmStatus& status = device.Status();
    // Validity is recorded but does not stop the copying: the values below are taken from the
    // status either way, so a reader has to check StatusValid before relying on them.
    s.StatusValid = status.IsValid();
    s.InputGain = status.InputGain();
    s.InputType = status.InputType();
    s.ManualInputControlEnabled = status.ManualInputControlEnabled();
    s.TalkbackButtonMode = status.TalkbackButtonMode();
    s.ProgramButtonMode = status.ProgramButtonMode();
    s.TalkbackMutesPgm = status.TalkbackMutesPgm();
    s.ProgramMutesTb = status.ProgramMutesTb();
    s.FeedbackPotLimited = status.FeedbackPotLimited();
    s.CuePotLimited = status.CuePotLimited();
    s.TalkbackState = status.TalkbackState();
    s.ProgramState = status.ProgramState();
    s.MeterLevel = status.MeterLevel();
    return s;
}

bool UnitSnapshot::SameBesidesMeter(const UnitSnapshot& o) const {
    // std::tie builds tuples of references, so nothing is copied for the comparison. A member left
    // out of this list can change without being noticed by callers that compare snapshots.
    const auto key = [](const UnitSnapshot& s) {
        return std::tie(s.Name, s.Id, s.HostName, s.Model, s.FirmwareVersion, s.MulticastAddress,
                        s.MulticastPort, s.Alive, s.StatusValid, s.InputGain, s.InputType,
                        s.ManualInputControlEnabled, s.TalkbackButtonMode, s.ProgramButtonMode,
                        s.TalkbackMutesPgm, s.ProgramMutesTb, s.FeedbackPotLimited, s.CuePotLimited,
                        s.TalkbackState, s.ProgramState);
    };
    return key(*this) == key(o);
}

// Fills all nine settings, so the change carries a complete set rather than differences. The gain
// goes in as the raw value, which avoids a round trip through decibels. StatusValid is not
// consulted here, so the caller has to know that the snapshot holds real settings.
Model::SettingsChange UnitSnapshot::PresetSettings() const {
    Model::SettingsChange c;
    c.InputGain = InputGain;
    c.InputType = InputType;
    c.ManualInputControlEnabled = ManualInputControlEnabled;
    c.TalkbackButtonMode = TalkbackButtonMode;
    c.ProgramButtonMode = ProgramButtonMode;
    c.TalkbackMutesPgm = TalkbackMutesPgm;
    c.ProgramMutesTb = ProgramMutesTb;
    c.FeedbackPotLimited = FeedbackPotLimited;
    c.CuePotLimited = CuePotLimited;
    return c;
}

QJsonObject UnitSnapshot::ToJson() const {
    using namespace UnitFields;
    return QJsonObject{
        {QStringLiteral("name"), Name},
        {QStringLiteral("id"), Id},
        {QStringLiteral("host"), HostName},
        {QStringLiteral("model"), Model},
        {QStringLiteral("firmware"), FirmwareVersion},
        {QStringLiteral("alive"), Alive},
        {QStringLiteral("multicast_address"), MulticastAddress},
        {QStringLiteral("multicast_port"), MulticastPort.toInt()},
        {QStringLiteral("status_valid"), StatusValid},
        {GAIN_DB, ReportedGainDb(InputGain)},
        {GAIN_RAW, InputGain},
        {INPUT, InputName(InputType)},
        {MANUAL_INPUT, ManualInputControlEnabled},
        {TALKBACK_MODE, ModeName(TalkbackButtonMode)},
        {PROGRAM_MODE, ModeName(ProgramButtonMode)},
        {TALKBACK_MUTES_PROGRAM, TalkbackMutesPgm},
        {PROGRAM_MUTES_TALKBACK, ProgramMutesTb},
        {FEEDBACK_POT_LIMITED, FeedbackPotLimited},
        {CUE_POT_LIMITED, CuePotLimited},
        {QStringLiteral("talkback"), TalkbackState},
        {QStringLiteral("program"), ProgramState},
        {QStringLiteral("meter"), static_cast<qint64>(MeterLevel)},
    };
}

QStringList UnitSnapshot::FieldNames() {
    using namespace UnitFields;
    return {QStringLiteral("name"),
            QStringLiteral("id"),
            QStringLiteral("host"),
            QStringLiteral("model"),
            QStringLiteral("firmware"),
            QStringLiteral("alive"),
            QStringLiteral("multicast_address"),
            QStringLiteral("multicast_port"),
            QStringLiteral("status_valid"),
            GAIN_DB,
            GAIN_RAW,
            INPUT,
            MANUAL_INPUT,
            TALKBACK_MODE,
            PROGRAM_MODE,
            TALKBACK_MUTES_PROGRAM,
            PROGRAM_MUTES_TALKBACK,
            FEEDBACK_POT_LIMITED,
            CUE_POT_LIMITED,
            QStringLiteral("talkback"),
            QStringLiteral("program"),
            QStringLiteral("meter")};
}

}  // namespace KelmControl::Services
