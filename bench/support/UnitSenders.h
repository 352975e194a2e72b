#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <vector>

namespace KelmBench {

constexpr std::uint16_t UNIT_PORT = 41161;

// A valid 24-byte status whose meter level is `meter` (24 bits).
std::array<std::uint8_t, 24> StatusDatagram(std::uint32_t meter);

// Simulated units on loopback, each its own socket on 127.N.13.(1+i):41161,
// N of this process (from its id), so that benchmarks run at the same time
// on a shared machine do not take each other's addresses; sending statuses
// with a meter that moves on every datagram.
class UnitSenders {
public:
    explicit UnitSenders(int count);
    ~UnitSenders();
    UnitSenders(const UnitSenders&) = delete;
    UnitSenders& operator=(const UnitSenders&) = delete;

    // Swinging (the default): the meter crosses LED marks on most statuses.
    // Otherwise it only moves within one LED step, so no LED changes.
    void SetMeterSwing(bool swing) { m_swing = swing; }
    int Count() const { return static_cast<int>(m_fds.size()); }
    // Address of unit i, in host order.
    static std::uint32_t Address(int i);

    // Sends `total` statuses round-robin to 127.0.0.1:port at `rate` per
    // second (0: as fast as possible); returns the rate achieved.
    double Send(std::uint16_t port, double rate, std::int64_t total);
    // As Send, but each unit sends `perUnitRate` per second for `seconds`,
    // until `stop` becomes true when given.
    std::int64_t SendSteady(std::uint16_t port, double perUnitRate, double seconds,
                            const volatile bool* stop = nullptr);

private:
    void SendOne(int unit, const sockaddr_in& to);

    std::vector<int> m_fds;
    std::vector<std::uint32_t> m_meters;
    bool m_swing = true;
};

}  // namespace KelmBench
