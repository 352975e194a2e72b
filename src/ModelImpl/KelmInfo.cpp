/*
 * Turns the stored info payload into text for display and replaces it from a datagram.
 */
#include "ModelImpl/KelmInfo.h"

#include "Platform/HostName.h"

namespace KelmControl::ModelImpl {

QString KelmInfo::MulticastAddress() const { return Platform::FormatIpv4(Payload().MulticastIp()); }

QString KelmInfo::MulticastPort() const { return QString::number(Payload().MulticastPort()); }

// The high byte is printed before the dot and the low byte after it, both in decimal: 0x010A gives
// "v1.10".
QString KelmInfo::FirmwareText(std::uint16_t firmwareVersion) {
    return QStringLiteral("v%1.%2").arg(firmwareVersion >> 8).arg(firmwareVersion & 0xFF);
}

bool KelmInfo::DeserialisePayload(Platform::DataReader& reader) {
    return m_payload.Store(reader, [](std::uint64_t) { return true; });
}

}  // namespace KelmControl::ModelImpl
