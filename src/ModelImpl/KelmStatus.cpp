#include "ModelImpl/KelmStatus.h"

#include "Model/SettingsFields.h"

namespace KelmControl::ModelImpl {

bool KelmStatus::IsValidPayload(std::uint64_t word) {
    constexpr std::uint64_t modeCount = static_cast<std::uint64_t>(Model::EButtonMode::_NumModes);
    constexpr std::uint64_t inputCount = static_cast<std::uint64_t>(Model::EInputSel::_NumModes);
    return ((word >> 24) & 0xEE) == 0         // otherFlags: only bits 0 and 4
           && (word & 0xF8) == 0              // inputFlags: nothing above bit 2
           && ((word >> 20) & 7) < modeCount  // program button mode
           && ((word >> 16) & 7) < modeCount  // talkback button mode
           && (word & 3) < inputCount;        // input selection
}

Model::StatusChange KelmStatus::Difference(std::uint64_t before, std::uint64_t after) {
    constexpr std::uint64_t METER = 0xFFFFFFULL << 32;
    constexpr std::uint64_t BUTTON_STATES =
        Model::SettingsFields::PROGRAM_STATE | Model::SettingsFields::TALKBACK_STATE;
    constexpr std::uint64_t SETTINGS = 0xFFFFFFFFULL;
    const std::uint64_t differing = before ^ after;
    Model::StatusChange parts;
    if (differing & METER) parts |= Model::EStatusPart::Meter;
    if (differing & BUTTON_STATES) parts |= Model::EStatusPart::ButtonStates;
    if (differing & SETTINGS) parts |= Model::EStatusPart::Settings;
    return parts;
}

bool KelmStatus::DeserialisePayload(Platform::DataReader& reader) {
    return m_payload.Store(reader, &IsValidPayload);
}

}  // namespace KelmControl::ModelImpl
