#pragma once

#include <netinet/in.h>

#include <memory>

#include "Platform/DatagramHandle.h"
#include "Platform/OutputStream.h"

namespace KelmControl::Platform {

// Sends each write as one datagram from its socket to one remote endpoint.
// Once the socket is closed, every write faults.
class DatagramOutputStream final : public IOutputStream {
public:
    DatagramOutputStream(std::shared_ptr<DatagramHandle> handle, const sockaddr_in& destination);

    QCoro::Task<> WriteAsync(std::span<const std::uint8_t> datagram) override;
    QCoro::Task<> FlushAsync() override;

private:
    std::shared_ptr<DatagramHandle> m_handle;
    sockaddr_in m_destination;
};

}  // namespace KelmControl::Platform
