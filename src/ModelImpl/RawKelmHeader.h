#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Model/ECommand.h"
#include "Platform/DataReader.h"
#include "Platform/DataWriter.h"

namespace KelmControl::ModelImpl {

// The 16-byte header that starts every datagram, in its wire layout. The
// magic field is never filled: the magic is written from and compared with
// MAGIC.
struct RawKelmHeader {
    std::array<std::uint8_t, 8> magic{};
    std::uint16_t length = 0;
    std::uint16_t command = 0;
    std::uint32_t reserved = 0;

    static constexpr std::string_view MAGIC{"QM Kelm\0", 8};
    static constexpr std::uint32_t SIZE = 16;

    Model::ECommand Command() const;
    void SetCommand(Model::ECommand value);
    // Only meaningful when length is at least SIZE, as in every accepted header.
    std::uint32_t PayloadLength() const;
    void SetPayloadLength(std::uint32_t value);

    void Initialise(Model::ECommand commandValue, std::uint32_t payloadLength);
    // Writes whatever the fields hold; nothing is validated or flushed.
    void Serialise(Platform::DataWriter& writer) const;
    // Reads and validates one header; never throws. On true the reader
    // stands at the first payload byte.
    bool Deserialise(Platform::DataReader& reader);
};

static_assert(sizeof(RawKelmHeader) == RawKelmHeader::SIZE);
static_assert(offsetof(RawKelmHeader, magic) == 0);
static_assert(offsetof(RawKelmHeader, length) == 8);
static_assert(offsetof(RawKelmHeader, command) == 10);
static_assert(offsetof(RawKelmHeader, reserved) == 12);
static_assert(RawKelmHeader::MAGIC.size() == 8);

}  // namespace KelmControl::ModelImpl
