#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace KelmBench {

// The baseline: a socket set up as the transport's (non-blocking, IP_PKTINFO,
// bound to all addresses) drained by a plain poll and recvmmsg loop on a
// thread of its own, counting what it reads and nothing more.
class BareReceiver {
public:
    BareReceiver();
    ~BareReceiver();
    BareReceiver(const BareReceiver&) = delete;
    BareReceiver& operator=(const BareReceiver&) = delete;

    std::uint16_t Port() const { return m_port; }
    std::int64_t Received() const { return m_received.load(); }
    // CPU time the receive thread has used so far, in nanoseconds.
    std::int64_t CpuNs() const;

private:
    void Loop();

    int m_fd = -1;
    int m_stopFd = -1;
    std::uint16_t m_port = 0;
    std::atomic<std::int64_t> m_received{0};
    std::atomic<int> m_tid{0};
    std::thread m_thread;
};

}  // namespace KelmBench
