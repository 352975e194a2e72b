#pragma once

#include <QString>
#include <cstdint>

#include "Model/IKelmInfo.h"
#include "ModelImpl/AtomicPayloadWord.h"
#include "ModelImpl/RawKelmInfoPayload.h"
#include "Platform/DataReader.h"

namespace KelmControl::ModelImpl {

// The last info a unit reported: firmware version and the multicast group it
// reports on. Decoded on the delivery thread; read without a lock.
class KelmInfo final : public Model::IKelmInfo {
public:
    static constexpr std::size_t PAYLOAD_SIZE = sizeof(RawKelmInfoPayload);
    static_assert(PAYLOAD_SIZE == AtomicPayloadWord::SIZE);

    bool IsValid() const override { return m_payload.IsValid(); }
    std::uint16_t FirmwareVersion() const override { return Payload().FirmwareVersion(); }
    // Dotted quad, e.g. "239.254.50.123".
    QString MulticastAddress() const override;
    // Decimal, e.g. "6111".
    QString MulticastPort() const override;

    // Called with the reader just after an accepted Info header. Any 8-byte
    // payload is valid; another size marks the info invalid and keeps the
    // previous values. True only when the stored info changed.
    bool DeserialisePayload(Platform::DataReader& reader);

    // "v<major>.<minor>", e.g. 0x0102 gives "v1.2".
    static QString FirmwareText(std::uint16_t firmwareVersion);

private:
    RawKelmInfoPayload Payload() const { return RawKelmInfoPayload{m_payload.Load()}; }

    AtomicPayloadWord m_payload;
};

}  // namespace KelmControl::ModelImpl
