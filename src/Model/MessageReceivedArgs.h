#pragma once

#include <QString>

#include "Platform/DataReader.h"
#include "Platform/HostName.h"

namespace KelmControl::Model {

// One received datagram. The reader views the transport's receive buffer and
// is valid only while the event runs; it is mutable so a const argument can
// still be read from.
struct MessageReceivedArgs {
    mutable Platform::DataReader reader;  // little-endian, at the first byte
    Platform::HostName localAddress;
    Platform::HostName remoteAddress;
    QString remotePort;
};

}  // namespace KelmControl::Model
