#include "Platform/DatagramOutputStream.h"

namespace KelmControl::Platform {

DatagramOutputStream::DatagramOutputStream(std::shared_ptr<DatagramHandle> handle,
                                           const sockaddr_in& destination)
    : m_handle(std::move(handle)), m_destination(destination) {}

QCoro::Task<> DatagramOutputStream::WriteAsync(std::span<const std::uint8_t> datagram) {
    m_handle->SendTo(datagram, m_destination);
    co_return;
}

// Datagrams leave on each write; nothing is held back.
QCoro::Task<> DatagramOutputStream::FlushAsync() { co_return; }

}  // namespace KelmControl::Platform
