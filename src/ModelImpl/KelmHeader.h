#pragma once

#include <cstdint>

#include "Model/ECommand.h"
#include "ModelImpl/RawKelmHeader.h"
#include "Platform/DataReader.h"
#include "Platform/DataWriter.h"

namespace KelmControl::ModelImpl {

// A header a connection keeps: one of its fixed requests, or the header of
// the last datagram it received.
class KelmHeader {
public:
    KelmHeader(Model::ECommand command, std::uint32_t payloadLength);

    Model::ECommand Command() const { return m_header.Command(); }
    void SetCommand(Model::ECommand value) { m_header.SetCommand(value); }
    std::uint32_t PayloadLength() const { return m_header.PayloadLength(); }
    void SetPayloadLength(std::uint32_t value) { m_header.SetPayloadLength(value); }

    // True after construction, then the result of the last Deserialise.
    bool Valid() const { return m_valid; }

    void Serialise(Platform::DataWriter& writer) const;
    bool Deserialise(Platform::DataReader& reader);

private:
    RawKelmHeader m_header;
    bool m_valid = true;
};

}  // namespace KelmControl::ModelImpl
