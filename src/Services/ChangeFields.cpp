#include "Services/ChangeFields.h"

#include "Model/SettingsFields.h"
#include "ModelImpl/RawKelmSettingsWord.h"
#include "Services/GainDecibels.h"
#include "Services/UnitFields.h"

namespace KelmControl::Services::ChangeFields {

namespace {

namespace Masks = Model::SettingsFields;

// The values of every field at one moment.
struct Values {
    std::uint8_t InputGain = 0;
    Model::EInputSel InputType = Model::EInputSel::Line;
    bool ManualInputControlEnabled = false;
    Model::EButtonMode ProgramButtonMode = Model::EButtonMode::Intelligent;
    bool ProgramMutesTb = false;
    bool ProgramState = false;
    Model::EButtonMode TalkbackButtonMode = Model::EButtonMode::Intelligent;
    bool TalkbackMutesPgm = false;
    bool TalkbackState = false;
    bool FeedbackPotLimited = false;
    bool CuePotLimited = false;
};

Values Of(const Model::IKelmStatus& s) {
    return {s.InputGain(),          s.InputType(),          s.ManualInputControlEnabled(),
            s.ProgramButtonMode(),  s.ProgramMutesTb(),     s.ProgramState(),
            s.TalkbackButtonMode(), s.TalkbackMutesPgm(),   s.TalkbackState(),
            s.FeedbackPotLimited(), s.CuePotLimited()};
}

Values Of(std::uint64_t word) {
    const ModelImpl::RawKelmSettingsWord w{word};
    return {w.InputGain(),          w.InputType(),          w.ManualInputControlEnabled(),
            w.ProgramButtonMode(),  w.ProgramMutesTb(),     w.ProgramState(),
            w.TalkbackButtonMode(), w.TalkbackMutesPgm(),   w.TalkbackState(),
            w.FeedbackPotLimited(), w.CuePotLimited()};
}

Values Applied(Values v, const Model::SettingsChange& c) {
    v.InputGain = c.InputGain.value_or(v.InputGain);
    v.InputType = c.InputType.value_or(v.InputType);
    v.ManualInputControlEnabled = c.ManualInputControlEnabled.value_or(v.ManualInputControlEnabled);
    v.ProgramButtonMode = c.ProgramButtonMode.value_or(v.ProgramButtonMode);
    v.ProgramMutesTb = c.ProgramMutesTb.value_or(v.ProgramMutesTb);
    v.ProgramState = c.ProgramState.value_or(v.ProgramState);
    v.TalkbackButtonMode = c.TalkbackButtonMode.value_or(v.TalkbackButtonMode);
    v.TalkbackMutesPgm = c.TalkbackMutesPgm.value_or(v.TalkbackMutesPgm);
    v.TalkbackState = c.TalkbackState.value_or(v.TalkbackState);
    v.FeedbackPotLimited = c.FeedbackPotLimited.value_or(v.FeedbackPotLimited);
    v.CuePotLimited = c.CuePotLimited.value_or(v.CuePotLimited);
    return v;
}

// The forms every output prints: true/false, the step's dB value with two decimals.
QString OnOff(bool on) { return UnitFields::BoolName(on); }

QString GainText(std::uint8_t raw) { return QString::number(ReportedGainDb(raw)); }

struct Kind {
    const QString& Name;
    std::uint64_t Mask;
    bool (*In)(const Model::SettingsChange&);
    QString (*Text)(const Values&);
};

// In the order kelmctl shows the fields.
const Kind& KindAt(std::size_t index) {
    using C = Model::SettingsChange;
    static const Kind KINDS[] = {
        {UnitFields::GAIN_DB, Masks::INPUT_GAIN, [](const C& c) { return c.InputGain.has_value(); },
         [](const Values& v) { return GainText(v.InputGain); }},
        {UnitFields::INPUT, Masks::INPUT_TYPE, [](const C& c) { return c.InputType.has_value(); },
         [](const Values& v) { return UnitFields::InputName(v.InputType); }},
        {UnitFields::MANUAL_INPUT, Masks::MANUAL_INPUT_CONTROL,
         [](const C& c) { return c.ManualInputControlEnabled.has_value(); },
         [](const Values& v) { return OnOff(v.ManualInputControlEnabled); }},
        {UnitFields::TALKBACK_MODE, Masks::TALKBACK_BUTTON_MODE,
         [](const C& c) { return c.TalkbackButtonMode.has_value(); },
         [](const Values& v) { return UnitFields::ModeName(v.TalkbackButtonMode); }},
        {UnitFields::PROGRAM_MODE, Masks::PROGRAM_BUTTON_MODE,
         [](const C& c) { return c.ProgramButtonMode.has_value(); },
         [](const Values& v) { return UnitFields::ModeName(v.ProgramButtonMode); }},
        {UnitFields::TALKBACK_MUTES_PROGRAM, Masks::TALKBACK_MUTES_PGM,
         [](const C& c) { return c.TalkbackMutesPgm.has_value(); },
         [](const Values& v) { return OnOff(v.TalkbackMutesPgm); }},
        {UnitFields::PROGRAM_MUTES_TALKBACK, Masks::PROGRAM_MUTES_TB,
         [](const C& c) { return c.ProgramMutesTb.has_value(); },
         [](const Values& v) { return OnOff(v.ProgramMutesTb); }},
        {UnitFields::FEEDBACK_POT_LIMITED, Masks::FEEDBACK_POT_LIMITED,
         [](const C& c) { return c.FeedbackPotLimited.has_value(); },
         [](const Values& v) { return OnOff(v.FeedbackPotLimited); }},
        {UnitFields::CUE_POT_LIMITED, Masks::CUE_POT_LIMITED,
         [](const C& c) { return c.CuePotLimited.has_value(); },
         [](const Values& v) { return OnOff(v.CuePotLimited); }},
        {UnitFields::TALKBACK, Masks::TALKBACK_STATE,
         [](const C& c) { return c.TalkbackState.has_value(); },
         [](const Values& v) { return OnOff(v.TalkbackState); }},
        {UnitFields::PROGRAM, Masks::PROGRAM_STATE,
         [](const C& c) { return c.ProgramState.has_value(); },
         [](const Values& v) { return OnOff(v.ProgramState); }},
    };
    return KINDS[index];
}

constexpr std::size_t KIND_COUNT = std::size(Masks::ALL);

}  // namespace

std::vector<Field> Requested(const Model::SettingsChange& change,
                             const Model::IKelmStatus& status) {
    const bool known = status.IsValid();
    const Values before = Of(status);
    const Values after = Applied(before, change);
    std::vector<Field> fields;
    for (std::size_t i = 0; i < KIND_COUNT; ++i) {
        const Kind& kind = KindAt(i);
        if (!kind.In(change)) continue;
        fields.push_back({kind.Name, kind.Mask, known ? kind.Text(before) : QString(),
                          kind.Text(after)});
    }
    return fields;
}

std::vector<Field> Between(std::uint64_t before, std::uint64_t after, std::uint64_t mask) {
    const Values was = Of(before);
    const Values now = Of(after);
    std::vector<Field> fields;
    for (std::size_t i = 0; i < KIND_COUNT; ++i) {
        const Kind& kind = KindAt(i);
        if ((mask & kind.Mask) == 0 || ((before ^ after) & kind.Mask) == 0) continue;
        fields.push_back({kind.Name, kind.Mask, kind.Text(was), kind.Text(now)});
    }
    return fields;
}

}  // namespace KelmControl::Services::ChangeFields
