#pragma once

#include <cstdint>

#include "Model/EButtonMode.h"
#include "Model/EInputSel.h"

namespace KelmControl::Model {

// The last status a unit reported. Written by the delivery thread, read by the UI.
class IKelmStatus {
public:
    virtual ~IKelmStatus() = default;
    virtual bool IsValid() const = 0;
    virtual EInputSel InputType() const = 0;
    virtual std::uint8_t InputGain() const = 0;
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
};

}  // namespace KelmControl::Model
