/*
 * Collects integers and text as bytes in one buffer, then hands the whole buffer to the output
 * stream in a single write. Storing empties the buffer whether the write succeeds or throws, so
 * the next message starts clean. Flushing only passes the request to the stream and sends nothing
 * still buffered here.
 */
#include "Platform/DataWriter.h"

#include <stdexcept>

namespace KelmControl::Platform {

DataWriter::DataWriter(std::shared_ptr<IOutputStream> stream) : m_stream(std::move(stream)) {
    m_buffer.reserve(64);
}

template <typename T>
void DataWriter::WriteInteger(T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // The shift picks the byte that goes out next. For the 16-bit value 0x0102, big-endian
        // shifts by 8 then 0 and writes 01 02; little-endian shifts by 0 then 8 and writes 02 01.
        const std::size_t shift =
            8 * (m_order == ByteOrder::LittleEndian ? i : sizeof(T) - 1 - i);
        m_buffer.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

void DataWriter::WriteByte(std::uint8_t value) { m_buffer.push_back(value); }
void DataWriter::WriteUInt16(std::uint16_t value) { WriteInteger(value); }
void DataWriter::WriteUInt32(std::uint32_t value) { WriteInteger(value); }
void DataWriter::WriteUInt64(std::uint64_t value) { WriteInteger(value); }

std::size_t DataWriter::WriteUtf8(std::string_view utf8) {
    m_buffer.insert(m_buffer.end(), utf8.begin(), utf8.end());
    return utf8.size();
}

std::size_t DataWriter::WriteString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return WriteUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QByteArray DataWriter::BufferBytes() const {
    return QByteArray(reinterpret_cast<const char*>(m_buffer.data()),
                      static_cast<qsizetype>(m_buffer.size()));
}

QCoro::Task<std::size_t> DataWriter::StoreAsync() {
    // Taken now because the buffer is already empty when the count is returned.
    const std::size_t size = m_buffer.size();
    if (!m_stream) {
        m_buffer.clear();
        throw std::runtime_error("The writer has no output stream");
    }
    // Keep the stream alive across the await even if the writer is replaced.
    auto stream = m_stream;
    try {
        // The stream gets a view of the buffer, not a copy, so nothing may be written or cleared
        // until this await ends.
        co_await stream->WriteAsync(m_buffer);
    } catch (...) {
        m_buffer.clear();
        throw;
    }
    m_buffer.clear();
    co_return size;
}

QCoro::Task<> DataWriter::FlushAsync() {
    if (!m_stream) throw std::runtime_error("The writer has no output stream");
    auto stream = m_stream;
    co_await stream->FlushAsync();
}

}  // namespace KelmControl::Platform
