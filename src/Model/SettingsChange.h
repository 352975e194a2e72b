/*
 * Carries a partial edit of a unit's settings, which IKelmDevice::ApplyChange by default turns
 * into one setter call per field present.
 */
#pragma once

#include <cstdint>
#include <optional>

#include "Model/EButtonMode.h"
#include "Model/EInputSel.h"

namespace KelmControl::Model {

// Several settings of one unit changed together; absent fields stay as they are.
struct SettingsChange {
    std::optional<std::uint8_t> InputGain;
    std::optional<EInputSel> InputType;
    std::optional<bool> ManualInputControlEnabled;
    std::optional<EButtonMode> ProgramButtonMode;
    std::optional<bool> ProgramMutesTb;
    std::optional<bool> ProgramState;
    std::optional<EButtonMode> TalkbackButtonMode;
    std::optional<bool> TalkbackMutesPgm;
    std::optional<bool> TalkbackState;
    std::optional<bool> FeedbackPotLimited;
    std::optional<bool> CuePotLimited;

    // Tests presence, not value: a field holding false or 0 still counts as a change. A new field
    // must be listed here too, or a change of it alone would look empty.
    bool IsEmpty() const {
        return !InputGain && !InputType && !ManualInputControlEnabled && !ProgramButtonMode &&
               !ProgramMutesTb && !ProgramState && !TalkbackButtonMode && !TalkbackMutesPgm &&
               !TalkbackState && !FeedbackPotLimited && !CuePotLimited;
    }
    bool operator==(const SettingsChange&) const = default;
};

}  // namespace KelmControl::Model
