#pragma once

#include <cstdint>

namespace KelmControl::ModelImpl {

// The 8-byte payload of an Info packet, held as the u64 it is on the wire.
//
//   bytes 0-1 firmwareVersion  little-endian: byte 0 minor, byte 1 major
//   bytes 2-3 multicastPortBe  network order: byte 2 high, byte 3 low
//   bytes 4-7 multicastIpBe    network order: byte 4 first octet
struct RawKelmInfoPayload {
    std::uint64_t data64 = 0;

    constexpr std::uint8_t Byte(unsigned index) const {
        return static_cast<std::uint8_t>(data64 >> (8 * index));
    }
    constexpr std::uint16_t FirmwareVersion() const { return static_cast<std::uint16_t>(data64); }
    constexpr std::uint16_t MulticastPort() const {
        return static_cast<std::uint16_t>((Byte(2) << 8) | Byte(3));
    }
    // Host order, first octet in the most significant byte.
    constexpr std::uint32_t MulticastIp() const {
        return (static_cast<std::uint32_t>(Byte(4)) << 24) |
               (static_cast<std::uint32_t>(Byte(5)) << 16) |
               (static_cast<std::uint32_t>(Byte(6)) << 8) | Byte(7);
    }
};

static_assert(sizeof(RawKelmInfoPayload) == 8);

}  // namespace KelmControl::ModelImpl
