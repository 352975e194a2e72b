#include "ModelImpl/KelmInfo.h"

#include "Platform/HostName.h"

namespace KelmControl::ModelImpl {

QString KelmInfo::MulticastAddress() const { return Platform::FormatIpv4(Payload().MulticastIp()); }

QString KelmInfo::MulticastPort() const { return QString::number(Payload().MulticastPort()); }

QString KelmInfo::FirmwareText(std::uint16_t firmwareVersion) {
    return QStringLiteral("v%1.%2").arg(firmwareVersion >> 8).arg(firmwareVersion & 0xFF);
}

bool KelmInfo::DeserialisePayload(Platform::DataReader& reader) {
    if (reader.UnconsumedBufferLength() != PAYLOAD_SIZE) {
        m_isValid.store(false);
        return false;
    }
    const auto word = reader.ReadUInt64();
    if (!word) {
        m_isValid.store(false);
        return false;
    }
    bool changed = false;
    if (*word != m_inPayload.load() || !m_isValid.load()) {
        m_inPayload.store(*word);
        changed = true;
    }
    m_isValid.store(true);
    return changed;
}

}  // namespace KelmControl::ModelImpl
