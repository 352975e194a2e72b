#pragma once

#include <QCoroTask>
#include <cstdint>
#include <span>

namespace KelmControl::Platform {

// A destination for datagrams: each write leaves as one datagram.
// A failed write faults its task.
class IOutputStream {
public:
    virtual ~IOutputStream() = default;
    // The bytes must stay valid until the task completes.
    virtual QCoro::Task<> WriteAsync(std::span<const std::uint8_t> datagram) = 0;
    virtual QCoro::Task<> FlushAsync() = 0;
};

}  // namespace KelmControl::Platform
