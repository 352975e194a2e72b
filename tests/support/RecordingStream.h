#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "Platform/OutputStream.h"
#include "Gate.h"

namespace KelmControl::Testing {

// Records every datagram written to it, with the tick at which its write ended.
class RecordingStream final : public Platform::IOutputStream {
public:
    struct Datagram {
        QByteArray bytes;
        std::uint32_t tick;
    };

    QCoro::Task<> WriteAsync(std::span<const std::uint8_t> datagram) override;
    QCoro::Task<> FlushAsync() override;

    std::vector<Datagram> Datagrams() const;
    int Flushes() const { return m_flushes.load(); }
    QList<QByteArray> Sent() const;
    void Clear();
    // Every later write and flush faults; false: they work again.
    void SetFailing(bool failing) { m_failing = failing; }
    // While closed, writes wait at the gate before they complete.
    Gate& WriteGate() { return m_gate; }
    // The most writes that were ever in progress at the same time.
    int MaxConcurrentWrites() const { return m_maxConcurrent; }

private:
    mutable std::mutex m_mutex;
    std::vector<Datagram> m_datagrams;
    std::atomic<bool> m_failing{false};
    std::atomic<int> m_flushes{0};
    std::atomic<int> m_inProgress{0};
    std::atomic<int> m_maxConcurrent{0};
    Gate m_gate{Gate::EStart::Open};
};

}  // namespace KelmControl::Testing
