#pragma once

#include <cstdint>

#include "Model/IKelmStatus.h"
#include "Model/StatusChange.h"
#include "ModelImpl/AtomicPayloadWord.h"
#include "ModelImpl/RawKelmSettingsWord.h"
#include "Platform/DataReader.h"

namespace KelmControl::ModelImpl {

// The last status a unit reported. The delivery thread decodes into it while
// the UI thread reads it without a lock: the payload is replaced as one
// 8-byte value and the validity is a separate flag.
class KelmStatus final : public Model::IKelmStatus {
public:
    static constexpr std::size_t PAYLOAD_SIZE = sizeof(RawKelmStatusPayload);
    static_assert(PAYLOAD_SIZE == AtomicPayloadWord::SIZE);

    bool IsValid() const override { return m_payload.IsValid(); }
    Model::EInputSel InputType() const override { return Payload().InputType(); }
    std::uint8_t InputGain() const override { return Payload().InputGain(); }
    bool ManualInputControlEnabled() const override {
        return Payload().ManualInputControlEnabled();
    }
    Model::EButtonMode ProgramButtonMode() const override { return Payload().ProgramButtonMode(); }
    bool ProgramMutesTb() const override { return Payload().ProgramMutesTb(); }
    bool ProgramState() const override { return Payload().ProgramState(); }
    Model::EButtonMode TalkbackButtonMode() const override {
        return Payload().TalkbackButtonMode();
    }
    bool TalkbackMutesPgm() const override { return Payload().TalkbackMutesPgm(); }
    bool TalkbackState() const override { return Payload().TalkbackState(); }
    bool FeedbackPotLimited() const override { return Payload().FeedbackPotLimited(); }
    bool CuePotLimited() const override { return Payload().CuePotLimited(); }
    std::uint32_t MeterLevel() const override { return Payload().MeterLevel(); }

    // The settings part of the stored payload, for the connection's outgoing word.
    std::uint32_t RawSettings() const { return Payload().Data32(); }
    // The whole stored payload.
    std::uint64_t Word() const { return m_payload.Load(); }

    // Called with the reader just after an accepted Status header. Marks the
    // status invalid on a wrongly sized or out-of-range payload, keeping the
    // last valid values; true only when the stored status changed.
    bool DeserialisePayload(Platform::DataReader& reader);

    // The parts of what a status shows in which two valid words differ; bits
    // that decode to nothing name no part.
    static Model::StatusChange Difference(std::uint64_t before, std::uint64_t after);

    // The field checks on the settings part; the meter and state bits are free.
    static bool IsValidPayload(std::uint64_t word);

private:
    RawKelmStatusPayload Payload() const { return RawKelmStatusPayload{m_payload.Load()}; }

    AtomicPayloadWord m_payload;
};

}  // namespace KelmControl::ModelImpl
