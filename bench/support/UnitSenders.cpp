#include "UnitSenders.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ProcStats.h"

namespace KelmBench {

std::array<std::uint8_t, 24> StatusDatagram(std::uint32_t meter) {
    std::array<std::uint8_t, 24> d{0x51, 0x4D, 0x20, 0x4B, 0x65, 0x6C, 0x6D, 0x00,  // magic
                                   0x18, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,  // Status
                                   0x06, 0x80, 0x21, 0x11, 0x00, 0x00, 0x00, 0x80};
    // The low 24 bits go in lowest byte first, so 300001 (0x0493E1) becomes E1 93 04; higher bits
    // are dropped and byte 23 keeps its constant.
    d[20] = static_cast<std::uint8_t>(meter);
    d[21] = static_cast<std::uint8_t>(meter >> 8);
    d[22] = static_cast<std::uint8_t>(meter >> 16);
    return d;
}

std::uint32_t UnitSenders::Address(int i) {
    static const std::uint32_t network = 1u + static_cast<std::uint32_t>(::getpid()) % 250u;
    return (127u << 24) | (network << 16) | (13u << 8) | (1u + static_cast<std::uint32_t>(i));
}

UnitSenders::UnitSenders(int count) {
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(Address(i));
        address.sin_port = htons(UNIT_PORT);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            const std::uint32_t a = Address(i);
            std::fprintf(stderr, "bench: cannot bind unit %d on 127.%u.13.%u:%u: %s\n", i,
                         (a >> 16) & 0xFF, a & 0xFF, UNIT_PORT, std::strerror(errno));
            std::exit(2);
        }
        // What the application sends back (keepalives, info requests) is not read.
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        m_fds.push_back(fd);
        m_meters.push_back(static_cast<std::uint32_t>(i) * 3);
    }
}

UnitSenders::~UnitSenders() {
    for (int fd : m_fds) ::close(fd);
}

void UnitSenders::SendOne(int unit, const sockaddr_in& to) {
    // Every datagram a change: the meter swings across the panel's LED marks
    // (-12 to +6) like a voice, never repeating the previous value.
    static constexpr std::uint32_t LEVELS[] = {100000,  300000,  600000, 1200000,
                                               2500000, 1200000, 600000, 300000};
    const std::uint32_t step = ++m_meters[unit];
    // Neighbouring levels differ by at least 200000, so adding up to 255 cannot make two in a row
    // equal. Step 9 gives 300000 + 9 = 300009.
    const auto datagram =
        StatusDatagram(m_swing ? LEVELS[step % 8] + (step & 0xFF) : 600000 + (step & 0xFFFF));
    while (::sendto(m_fds[unit], datagram.data(), datagram.size(), 0,
                    reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        // A full queue is retried at once; other errors give up on this datagram, though its meter
        // step is spent.
        if (errno != ENOBUFS && errno != EAGAIN) break;
    }
}

namespace {
sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    return to;
}
}  // namespace

double UnitSenders::Send(std::uint16_t port, double rate, std::int64_t total) {
    const sockaddr_in to = Loopback(port);
    const std::int64_t start = NowNs();
    const double spacingNs = rate > 0 ? 1e9 / rate : 0;
    for (std::int64_t i = 0; i < total; ++i) {
        if (spacingNs > 0) {
            // Counting from the start keeps one late send from shifting the later ones: at 2000
            // per second, datagram 3 is due 1.5 ms in.
            const std::int64_t due = start + static_cast<std::int64_t>(spacingNs * i);
            while (NowNs() < due) {
            }
        }
        SendOne(static_cast<int>(i % Count()), to);
    }
    const double elapsed = (NowNs() - start) / 1e9;
    return elapsed > 0 ? total / elapsed : 0;
}

std::int64_t UnitSenders::SendSteady(std::uint16_t port, double perUnitRate, double seconds,
                                     const volatile bool* stop) {
    const sockaddr_in to = Loopback(port);
    const double rate = perUnitRate * Count();
    // Four units at 50 per second for 2.5 seconds make 500 datagrams, 5 ms apart.
    const std::int64_t total = static_cast<std::int64_t>(rate * seconds);
    const std::int64_t start = NowNs();
    const double spacingNs = 1e9 / rate;
    std::int64_t i = 0;
    for (; i < total && !(stop && *stop); ++i) {
        const std::int64_t due = start + static_cast<std::int64_t>(spacingNs * i);
        // The sleep ends about 100 µs early and the loop spins the rest, because usleep may
        // overrun: 5 ms ahead sleeps 4900 µs.
        const std::int64_t now = NowNs();
        // Low rates sleep between datagrams rather than spin.
        if (due - now > 200000) ::usleep(static_cast<useconds_t>((due - now - 100000) / 1000));
        while (NowNs() < due) {
        }
        SendOne(static_cast<int>(i % Count()), to);
    }
    return i;
}

}  // namespace KelmBench
