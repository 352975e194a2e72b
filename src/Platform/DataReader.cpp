/*
 * Decodes integers and UTF-8 text from a borrowed byte range, with one position shared by all
 * reads. Each read checks the remaining length first and moves the position only on success, so
 * after a failure the caller can try a different read at the same place. Text must also pass the
 * UTF-8 validator at the end before its bytes count as consumed.
 */
#include "Platform/DataReader.h"

namespace KelmControl::Platform {

template <typename T>
std::optional<T> DataReader::ReadInteger() {
    if (UnconsumedBufferLength() < sizeof(T)) return std::nullopt;
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // Bytes are folded in from most to least significant, so the host's own byte order plays
        // no part. For a 16-bit read of 01 02, big-endian takes index 0 then 1 and gives 0x0102;
        // little-endian takes 1 then 0 and gives 0x0201.
        const std::size_t index = m_order == ByteOrder::LittleEndian ? sizeof(T) - 1 - i : i;
        value = static_cast<T>((value << 8) | m_data[m_pos + index]);
    }
    m_pos += sizeof(T);
    return value;
}

std::optional<std::uint8_t> DataReader::ReadByte() {
    if (UnconsumedBufferLength() < 1) return std::nullopt;
    return m_data[m_pos++];
}

std::optional<std::uint16_t> DataReader::ReadUInt16() { return ReadInteger<std::uint16_t>(); }
std::optional<std::uint32_t> DataReader::ReadUInt32() { return ReadInteger<std::uint32_t>(); }
std::optional<std::uint64_t> DataReader::ReadUInt64() { return ReadInteger<std::uint64_t>(); }

std::optional<std::string_view> DataReader::ReadUtf8(std::size_t byteCount) {
    if (UnconsumedBufferLength() < byteCount) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(m_data + m_pos), byteCount);
    // Checked before the position moves, so rejected text can still be read as raw bytes.
    if (!IsValidUtf8(text)) return std::nullopt;
    m_pos += byteCount;
    return text;
}

std::optional<QString> DataReader::ReadString(std::size_t byteCount) {
    const auto text = ReadUtf8(byteCount);
    if (!text) return std::nullopt;
    return QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        std::uint32_t minimum = 0;
        if ((b0 & 0xE0) == 0xC0) {
            length = 2;
            codePoint = b0 & 0x1F;
            minimum = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            length = 3;
            codePoint = b0 & 0x0F;
            minimum = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            length = 4;
            codePoint = b0 & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end is invalid; i is below n here, so the subtraction cannot
        // wrap.
        if (n - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (b & 0x3F);
        }
        // The minimum rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes
        // must reach.
        if (codePoint < minimum || codePoint > 0x10FFFF) return false;
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return false;
        i += length;
    }
    return true;
}

}  // namespace KelmControl::Platform
