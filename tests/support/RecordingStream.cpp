#include "RecordingStream.h"

#include <stdexcept>

#include "Platform/Clock.h"

namespace KelmControl::Testing {

QCoro::Task<> RecordingStream::WriteAsync(std::span<const std::uint8_t> datagram) {
    const int inProgress = ++m_inProgress;
    int seen = m_maxConcurrent.load();
    while (inProgress > seen && !m_maxConcurrent.compare_exchange_weak(seen, inProgress)) {
    }
    co_await m_gate.Wait();
    --m_inProgress;
    if (m_failing) throw std::runtime_error("The stream refused the datagram");
    // Taken when the write ends, so bytes changed under a pending write show up.
    QByteArray bytes(reinterpret_cast<const char*>(datagram.data()),
                     static_cast<qsizetype>(datagram.size()));
    std::lock_guard lock(m_mutex);
    m_datagrams.push_back({std::move(bytes), Platform::Clock::Ticks()});
}

QCoro::Task<> RecordingStream::FlushAsync() {
    ++m_flushes;
    if (m_failing) throw std::runtime_error("The stream refused the flush");
    co_return;
}

std::vector<RecordingStream::Datagram> RecordingStream::Datagrams() const {
    std::lock_guard lock(m_mutex);
    return m_datagrams;
}

QList<QByteArray> RecordingStream::Sent() const {
    std::lock_guard lock(m_mutex);
    QList<QByteArray> sent;
    for (const auto& datagram : m_datagrams) sent.append(datagram.bytes);
    return sent;
}

void RecordingStream::Clear() {
    std::lock_guard lock(m_mutex);
    m_datagrams.clear();
}

}  // namespace KelmControl::Testing
