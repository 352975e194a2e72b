/*
 * Keeps a SetControl packet ready to send: a fixed header and a 64-bit payload word whose fields
 * are read and edited in place. The accessors forward to the payload, which does the bit work,
 * while Data64 and SetData64 move the whole word for code that merges several fields by mask. The
 * class has no lock of its own; KelmDevice edits its packet under a mutex and sends a copy.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "Model/EButtonMode.h"
#include "Model/EInputSel.h"
#include "ModelImpl/RawKelmHeader.h"
#include "ModelImpl/RawKelmSettingsWord.h"
#include "Platform/DataWriter.h"

namespace KelmControl::ModelImpl {

// The wire image of a SetControl packet.
struct RawKelmControlPacket {
    RawKelmHeader header;
    RawKelmControlPayload control;
};

// Together these pin a 16-byte header followed directly by an 8-byte payload. That payload size
// goes into the header as the length, and it must match the single u64 that Serialise writes.
static_assert(sizeof(RawKelmControlPacket) == 24);
static_assert(offsetof(RawKelmControlPacket, header) == 0);
static_assert(offsetof(RawKelmControlPacket, control) == 16);

// The outgoing SetControl packet. Every setter changes only its own bits.
class KelmControlPacket {
public:
    KelmControlPacket();

    // The settings part (payload bytes 0-3); the button states and meter bits stay.
    std::uint32_t RawSettings() const { return m_outPacket.control.Data32(); }
    // Used to take over the settings a unit reports without touching the upper half of the word.
    void SetRawSettings(std::uint32_t value) { m_outPacket.control.SetData32(value); }

    Model::EInputSel InputType() const { return m_outPacket.control.InputType(); }
    void SetInputType(Model::EInputSel value) { m_outPacket.control.SetInputType(value); }
    std::uint8_t InputGain() const { return m_outPacket.control.InputGain(); }
    void SetInputGain(std::uint8_t value) { m_outPacket.control.SetInputGain(value); }
    bool ManualInputControlEnabled() const {
        return m_outPacket.control.ManualInputControlEnabled();
    }
    void SetManualInputControlEnabled(bool value) {
        m_outPacket.control.SetManualInputControlEnabled(value);
    }
    Model::EButtonMode ProgramButtonMode() const { return m_outPacket.control.ProgramButtonMode(); }
    void SetProgramButtonMode(Model::EButtonMode value) {
        m_outPacket.control.SetProgramButtonMode(value);
    }
    bool ProgramMutesTb() const { return m_outPacket.control.ProgramMutesTb(); }
    void SetProgramMutesTb(bool value) { m_outPacket.control.SetProgramMutesTb(value); }
    bool ProgramState() const { return m_outPacket.control.ProgramState(); }
    void SetProgramState(bool value) { m_outPacket.control.SetProgramState(value); }
    Model::EButtonMode TalkbackButtonMode() const {
        return m_outPacket.control.TalkbackButtonMode();
    }
    void SetTalkbackButtonMode(Model::EButtonMode value) {
        m_outPacket.control.SetTalkbackButtonMode(value);
    }
    bool TalkbackMutesPgm() const { return m_outPacket.control.TalkbackMutesPgm(); }
    void SetTalkbackMutesPgm(bool value) { m_outPacket.control.SetTalkbackMutesPgm(value); }
    bool TalkbackState() const { return m_outPacket.control.TalkbackState(); }
    void SetTalkbackState(bool value) { m_outPacket.control.SetTalkbackState(value); }
    bool FeedbackPotLimited() const { return m_outPacket.control.FeedbackPotLimited(); }
    void SetFeedbackPotLimited(bool value) { m_outPacket.control.SetFeedbackPotLimited(value); }
    bool CuePotLimited() const { return m_outPacket.control.CuePotLimited(); }
    void SetCuePotLimited(bool value) { m_outPacket.control.SetCuePotLimited(value); }
    // There is no matching setter; these bits change only when SetData64 replaces the whole word.
    std::uint32_t MeterLevel() const { return m_outPacket.control.MeterLevel(); }

    std::uint64_t Data64() const { return m_outPacket.control.data64; }
    // Overwrites every field at once, so a caller changing a few must first merge them into the
    // current Data64 value.
    void SetData64(std::uint64_t value) { m_outPacket.control.data64 = value; }

    // The header, then the payload as one little-endian u64: 24 bytes. Not flushed.
    void Serialise(Platform::DataWriter& writer) const;

private:
    // Serialise leaves the byte order to the writer, which must already be set to little-endian;
    // KelmDevice::SetStream does that.
    RawKelmControlPacket m_outPacket;
};

}  // namespace KelmControl::ModelImpl
