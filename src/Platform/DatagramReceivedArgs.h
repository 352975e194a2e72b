#pragma once

#include <QString>

#include "Platform/DataReader.h"
#include "Platform/HostName.h"

namespace KelmControl::Platform {

// One datagram received by a DatagramSocket. The reader views the socket's
// receive buffer and is valid only while the event runs; it is mutable so a
// handler can read from the const argument.
struct DatagramReceivedArgs {
    mutable DataReader reader;  // platform byte order (big-endian), at the first byte
    HostName localAddress;
    HostName remoteAddress;
    QString remotePort;
};

}  // namespace KelmControl::Platform
