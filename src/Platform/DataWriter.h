#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "Platform/ByteOrder.h"
#include "Platform/OutputStream.h"

namespace KelmControl::Platform {

// Sequential writer into a buffer; StoreAsync sends the buffered bytes to the
// stream as one datagram. Big-endian unless set otherwise. The buffer keeps its
// capacity between stores, so steady-state sending does not allocate.
class DataWriter {
public:
    explicit DataWriter(std::shared_ptr<IOutputStream> stream = nullptr);

    void SetByteOrder(ByteOrder order) { m_order = order; }
    ByteOrder GetByteOrder() const { return m_order; }

    void WriteByte(std::uint8_t value);
    void WriteUInt16(std::uint16_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteUInt64(std::uint64_t value);
    // UTF-8 bytes, no prefix and no terminator; returns the number of bytes.
    std::size_t WriteUtf8(std::string_view utf8);
    std::size_t WriteString(const QString& text);

    std::size_t UnstoredBufferLength() const { return m_buffer.size(); }
    std::span<const std::uint8_t> Buffer() const { return m_buffer; }
    QByteArray BufferBytes() const;
    void Clear() { m_buffer.clear(); }

    // Sends the buffered bytes as one datagram and empties the buffer. Faults
    // (buffer kept empty) when there is no stream or the stream refuses.
    QCoro::Task<std::size_t> StoreAsync();
    QCoro::Task<> FlushAsync();

private:
    template <typename T>
    void WriteInteger(T value);

    std::shared_ptr<IOutputStream> m_stream;
    std::vector<std::uint8_t> m_buffer;
    ByteOrder m_order = ByteOrder::BigEndian;
};

}  // namespace KelmControl::Platform
