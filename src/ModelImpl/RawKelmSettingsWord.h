#pragma once

#include <cstdint>

#include "Model/EButtonMode.h"
#include "Model/EInputSel.h"

namespace KelmControl::ModelImpl {

// The 8-byte settings word of Status and SetControl packets. Held as the u64
// it is on the wire; the byte fields are views computed from it, so the
// layout does not depend on the host's byte order.
//
//   byte 0 inputFlags   bits 0-1 input selection, bit 2 manual input control
//   byte 1 inputGain
//   byte 2 buttonFlags  bits 0-2 talkback mode, 3 talkback mutes program,
//                       bits 4-6 program mode, 7 program mutes talkback
//   byte 3 otherFlags   bit 0 feedback pot NOT limited, bit 4 cue pot NOT limited
//   bytes 4-7 param1    bits 0-23 meter level, 30 talkback on, 31 program on
struct RawKelmSettingsWord {
    std::uint64_t data64 = 0;

    constexpr std::uint32_t Data32() const { return static_cast<std::uint32_t>(data64); }
    constexpr void SetData32(std::uint32_t value) {
        data64 = (data64 & 0xFFFFFFFF00000000ULL) | value;
    }
    constexpr std::uint32_t Param1() const { return static_cast<std::uint32_t>(data64 >> 32); }
    constexpr void SetParam1(std::uint32_t value) {
        data64 = (data64 & 0xFFFFFFFFULL) | (static_cast<std::uint64_t>(value) << 32);
    }
    constexpr std::uint8_t InputFlags() const { return Byte(0); }
    constexpr void SetInputFlags(std::uint8_t value) { SetByte(0, value); }
    constexpr std::uint8_t InputGain() const { return Byte(1); }
    constexpr void SetInputGain(std::uint8_t value) { SetByte(1, value); }
    constexpr std::uint8_t ButtonFlags() const { return Byte(2); }
    constexpr void SetButtonFlags(std::uint8_t value) { SetByte(2, value); }
    constexpr std::uint8_t OtherFlags() const { return Byte(3); }
    constexpr void SetOtherFlags(std::uint8_t value) { SetByte(3, value); }

    constexpr Model::EInputSel InputType() const {
        return static_cast<Model::EInputSel>(InputFlags() & 0x03);
    }
    constexpr void SetInputType(Model::EInputSel value) {
        SetInputFlags(static_cast<std::uint8_t>((InputFlags() & 0xFC) | (Value(value) & 0x03)));
    }
    constexpr bool ManualInputControlEnabled() const { return Bit(0, 2); }
    constexpr void SetManualInputControlEnabled(bool value) { SetBit(0, 2, value); }

    constexpr Model::EButtonMode TalkbackButtonMode() const {
        return static_cast<Model::EButtonMode>(ButtonFlags() & 0x07);
    }
    constexpr void SetTalkbackButtonMode(Model::EButtonMode value) {
        SetButtonFlags(static_cast<std::uint8_t>((ButtonFlags() & 0xF8) | (Value(value) & 0x07)));
    }
    constexpr bool TalkbackMutesPgm() const { return Bit(2, 3); }
    constexpr void SetTalkbackMutesPgm(bool value) { SetBit(2, 3, value); }
    constexpr Model::EButtonMode ProgramButtonMode() const {
        return static_cast<Model::EButtonMode>((ButtonFlags() >> 4) & 0x07);
    }
    constexpr void SetProgramButtonMode(Model::EButtonMode value) {
        SetButtonFlags(
            static_cast<std::uint8_t>((ButtonFlags() & 0x8F) | ((Value(value) & 0x07) << 4)));
    }
    constexpr bool ProgramMutesTb() const { return Bit(2, 7); }
    constexpr void SetProgramMutesTb(bool value) { SetBit(2, 7, value); }

    // Stored inverted: a clear bit means limited.
    constexpr bool FeedbackPotLimited() const { return !Bit(3, 0); }
    constexpr void SetFeedbackPotLimited(bool value) { SetBit(3, 0, !value); }
    constexpr bool CuePotLimited() const { return !Bit(3, 4); }
    constexpr void SetCuePotLimited(bool value) { SetBit(3, 4, !value); }

    constexpr std::uint32_t MeterLevel() const { return Param1() & 0xFFFFFF; }
    constexpr bool TalkbackState() const { return ((data64 >> 62) & 1) != 0; }
    constexpr void SetTalkbackState(bool value) { SetWordBit(62, value); }
    constexpr bool ProgramState() const { return ((data64 >> 63) & 1) != 0; }
    constexpr void SetProgramState(bool value) { SetWordBit(63, value); }

private:
    template <typename E>
    static constexpr std::uint32_t Value(E value) {
        return static_cast<std::uint32_t>(value);
    }
    constexpr std::uint8_t Byte(unsigned index) const {
        return static_cast<std::uint8_t>(data64 >> (8 * index));
    }
    constexpr void SetByte(unsigned index, std::uint8_t value) {
        const unsigned shift = 8 * index;
        data64 = (data64 & ~(0xFFULL << shift)) | (static_cast<std::uint64_t>(value) << shift);
    }
    constexpr bool Bit(unsigned byteIndex, unsigned bit) const {
        return ((data64 >> (8 * byteIndex + bit)) & 1) != 0;
    }
    constexpr void SetBit(unsigned byteIndex, unsigned bit, bool value) {
        SetWordBit(8 * byteIndex + bit, value);
    }
    constexpr void SetWordBit(unsigned bit, bool value) {
        const std::uint64_t mask = 1ULL << bit;
        data64 = value ? (data64 | mask) : (data64 & ~mask);
    }
};

static_assert(sizeof(RawKelmSettingsWord) == 8);

// Outgoing (SetControl) and incoming (Status) payloads share one layout.
using RawKelmControlPayload = RawKelmSettingsWord;
using RawKelmStatusPayload = RawKelmSettingsWord;

}  // namespace KelmControl::ModelImpl
