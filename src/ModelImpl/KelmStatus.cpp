#include "ModelImpl/KelmStatus.h"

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

bool KelmStatus::DeserialisePayload(Platform::DataReader& reader) {
    return m_payload.Store(reader, &IsValidPayload);
}

}  // namespace KelmControl::ModelImpl
