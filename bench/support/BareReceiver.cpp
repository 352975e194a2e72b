/*
 * Counts datagrams on a thread of its own, which sleeps in poll on two descriptors: the UDP socket
 * and an eventfd that tells it to stop. The constructor returns only when the thread has published
 * its id, which the CPU time reading depends on. The destructor signals the eventfd, joins the
 * thread and only then closes both descriptors, so the loop never polls a closed one.
 */
#include "BareReceiver.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "ProcStats.h"

namespace KelmBench {

BareReceiver::BareReceiver() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("bench: bind");
        std::exit(2);
    }
    // The bind asked for port 0, so the number the kernel chose has to be read back.
    socklen_t length = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { Loop(); });
    while (m_tid.load() == 0) std::this_thread::yield();
}

BareReceiver::~BareReceiver() {
    const std::uint64_t one = 1;
    (void)!::write(m_stopFd, &one, sizeof one);
    m_thread.join();
    ::close(m_fd);
    ::close(m_stopFd);
}

std::int64_t BareReceiver::CpuNs() const { return ThreadCpuNs(m_tid.load()); }

void BareReceiver::Loop() {
    m_tid = CurrentTid();
    constexpr int BATCH = 64;
    static thread_local std::uint8_t buffers[BATCH][2048];
    static thread_local char controls[BATCH][64];
    sockaddr_in senders[BATCH];
    iovec vectors[BATCH];
    mmsghdr messages[BATCH];
    for (int i = 0; i < BATCH; ++i) {
        vectors[i] = {buffers[i], sizeof buffers[i]};
        messages[i].msg_hdr = {};
        messages[i].msg_hdr.msg_name = &senders[i];
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_control = controls[i];
    }
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    // Starting at the full batch makes the first pass set the lengths in all 64 headers.
    int used = BATCH;  // headers the last call filled in, to be reset
    for (;;) {
        // An interrupted poll is simply tried again.
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        for (;;) {
            // recvmmsg overwrites both lengths with what it received, so they must be restored
            // before a header is used again. After a batch of 5, only the first 5 need it.
            for (int i = 0; i < used; ++i) {
                messages[i].msg_hdr.msg_namelen = sizeof senders[i];
                messages[i].msg_hdr.msg_controllen = sizeof controls[i];
            }
            const int n = ::recvmmsg(m_fd, messages, BATCH, MSG_DONTWAIT, nullptr);
            if (n <= 0) {
                used = 0;
                break;
            }
            used = n;
            m_received.fetch_add(n, std::memory_order_relaxed);
        }
    }
}

}  // namespace KelmBench
