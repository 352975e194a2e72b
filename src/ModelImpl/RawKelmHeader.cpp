/*
 * Converts the fixed header of a datagram between its fields and its bytes. A sender calls
 * Initialise and then Serialise; a receiver calls Deserialise and goes on only when it returns
 * true. No byte order is chosen here, so the reader or writer must already be set to that of the
 * wire.
 */
#include "ModelImpl/RawKelmHeader.h"

namespace KelmControl::ModelImpl {

Model::ECommand RawKelmHeader::Command() const { return static_cast<Model::ECommand>(command); }

void RawKelmHeader::SetCommand(Model::ECommand value) {
    command = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value));
}

std::uint32_t RawKelmHeader::PayloadLength() const {
    return static_cast<std::uint32_t>(length) - SIZE;
}

// The stored length counts the header too: a payload of 8 bytes gives 24. It has 16 bits, so value
// may be at most 65519.
void RawKelmHeader::SetPayloadLength(std::uint32_t value) {
    length = static_cast<std::uint16_t>(SIZE + value);
}

void RawKelmHeader::Initialise(Model::ECommand commandValue, std::uint32_t payloadLength) {
    SetCommand(commandValue);
    SetPayloadLength(payloadLength);
    reserved = 0;
}

void RawKelmHeader::Serialise(Platform::DataWriter& writer) const {
    writer.WriteUtf8(MAGIC);
    writer.WriteUInt16(length);
    writer.WriteUInt16(command);
    writer.WriteUInt32(reserved);
}

bool RawKelmHeader::Deserialise(Platform::DataReader& reader) {
    if (reader.UnconsumedBufferLength() < SIZE) return false;

    // A view into the datagram: checking the magic allocates nothing.
    const auto magicText = reader.ReadUtf8(MAGIC.size());
    if (!magicText || *magicText != MAGIC) return false;

    const auto lengthValue = reader.ReadUInt16();
    if (!lengthValue) return false;
    length = *lengthValue;
    if (length < SIZE) return false;

    const auto commandValue = reader.ReadUInt16();
    if (!commandValue) return false;
    command = *commandValue;
    // After a successful read, Command() therefore never yields Invalid or a value from
    // _NumCommands up.
    if (command == static_cast<std::uint16_t>(Model::ECommand::Invalid) ||
        command >= static_cast<std::uint16_t>(Model::ECommand::_NumCommands)) {
        return false;
    }

    const auto reservedValue = reader.ReadUInt32();
    if (!reservedValue) return false;
    reserved = *reservedValue;
    return reserved == 0;
}

}  // namespace KelmControl::ModelImpl
