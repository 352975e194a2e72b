/*
 * Fills in the header once at construction, with the payload size as its length, and writes header
 * then payload.
 */
#include "ModelImpl/KelmControlPacket.h"

namespace KelmControl::ModelImpl {

KelmControlPacket::KelmControlPacket() {
    m_outPacket.header.Initialise(Model::ECommand::SetControl, sizeof(RawKelmControlPayload));
}

void KelmControlPacket::Serialise(Platform::DataWriter& writer) const {
    m_outPacket.header.Serialise(writer);
    writer.WriteUInt64(m_outPacket.control.data64);
}

}  // namespace KelmControl::ModelImpl
