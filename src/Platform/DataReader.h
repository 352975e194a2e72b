#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Platform/ByteOrder.h"

namespace KelmControl::Platform {

// Sequential reader over a byte buffer it does not own. Big-endian unless set
// otherwise. A read past the end or of text that is not UTF-8 fails (empty
// optional) and consumes nothing.
class DataReader {
public:
    DataReader() = default;
    DataReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    explicit DataReader(QByteArrayView bytes)
        : m_data(reinterpret_cast<const std::uint8_t*>(bytes.data())),
          m_size(static_cast<std::size_t>(bytes.size())) {}

    void SetByteOrder(ByteOrder order) { m_order = order; }
    ByteOrder GetByteOrder() const { return m_order; }

    std::size_t UnconsumedBufferLength() const { return m_size - m_pos; }

    std::optional<std::uint8_t> ReadByte();
    std::optional<std::uint16_t> ReadUInt16();
    std::optional<std::uint32_t> ReadUInt32();
    std::optional<std::uint64_t> ReadUInt64();

    // Text of `byteCount` UTF-8 bytes, as a view into the buffer (no copy).
    std::optional<std::string_view> ReadUtf8(std::size_t byteCount);
    // The same, decoded.
    std::optional<QString> ReadString(std::size_t byteCount);

private:
    template <typename T>
    std::optional<T> ReadInteger();

    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_pos = 0;
    ByteOrder m_order = ByteOrder::BigEndian;
};

// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

}  // namespace KelmControl::Platform
