/*
 * Passes writing and reading on to the raw header and remembers whether the last read succeeded,
 * so that Valid can report it later.
 */
#include "ModelImpl/KelmHeader.h"

namespace KelmControl::ModelImpl {

KelmHeader::KelmHeader(Model::ECommand command, std::uint32_t payloadLength) {
    m_header.Initialise(command, payloadLength);
}

void KelmHeader::Serialise(Platform::DataWriter& writer) const { m_header.Serialise(writer); }

bool KelmHeader::Deserialise(Platform::DataReader& reader) {
    m_valid = m_header.Deserialise(reader);
    return m_valid;
}

}  // namespace KelmControl::ModelImpl
