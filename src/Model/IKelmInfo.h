/*
 * Read-only access to a unit's firmware version as a number and its multicast address and port as
 * text.
 */
#pragma once

#include <QString>
#include <cstdint>

namespace KelmControl::Model {

class IKelmInfo {
public:
    virtual ~IKelmInfo() = default;
    virtual bool IsValid() const = 0;
    virtual std::uint16_t FirmwareVersion() const = 0;
    virtual QString MulticastAddress() const = 0;
    virtual QString MulticastPort() const = 0;
};

}  // namespace KelmControl::Model
