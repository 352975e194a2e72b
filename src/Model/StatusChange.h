#pragma once

#include <QFlags>
#include <cstdint>

namespace KelmControl::Model {

// The parts of a connection's state that one status event says changed, so
// that a listener touches only those: most statuses move the meter alone.
enum class EStatusPart : std::uint8_t {
    Meter = 1u << 0,         // MeterLevel
    ButtonStates = 1u << 1,  // ProgramState, TalkbackState
    // InputType, InputGain, ManualInputControlEnabled, both button modes and
    // mute interlocks, both pot limits
    Settings = 1u << 2,
    Liveness = 1u << 3,      // Alive, or whether the status is valid
    Info = 1u << 4,          // FirmwareVersion, MulticastIp, MulticastPort
    Confirmation = 1u << 5,  // UnconfirmedFields
};

Q_DECLARE_FLAGS(StatusChange, EStatusPart)

}  // namespace KelmControl::Model

Q_DECLARE_OPERATORS_FOR_FLAGS(KelmControl::Model::StatusChange)
