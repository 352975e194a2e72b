#include "Services/OscSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace KelmControl::Services {

namespace {

// The largest UDP payload over IPv4.
constexpr int MAX_DATAGRAM = 65507;
constexpr int RECEIVE_BUFFER_BYTES = 1 << 20;

sockaddr_in SocketAddress(quint32 address, quint16 port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(address);
    return in;
}

}  // namespace

OscSocket::OscSocket(qsizetype maxQueuedBytes, std::shared_ptr<Platform::IDispatcher> dispatcher)
    : m_maxQueuedBytes(maxQueuedBytes),
      m_dispatcher(std::move(dispatcher)),
      m_token(std::make_shared<Token>(this)),
      m_weakToken(m_token) {}

OscSocket::~OscSocket() {
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        (void)::write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_stopFd >= 0) ::close(m_stopFd);
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<QString> OscSocket::Bind(const QHostAddress& address, quint16 port,
                                       Filter admits) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (!isV4) return QStringLiteral("not an IPv4 address");
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
    const int size = RECEIVE_BUFFER_BYTES;
    // Best effort: the system caps it at its own limit.
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    const sockaddr_in in = SocketAddress(v4, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return reason;
    }
    const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return reason;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    m_fd = fd;
    m_stopFd = stopFd;
    m_port = ntohs(bound.sin_port);
    m_address = address;
    m_admits = std::move(admits);
    m_thread = std::thread([this] { Receive(); });
    return std::nullopt;
}

// On the receive thread: wait for datagrams or the stop, take all that wait.
void OscSocket::Receive() {
    std::vector<char> buffer(MAX_DATAGRAM);
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    while (true) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        while (true) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t size = ::recvfrom(m_fd, buffer.data(), buffer.size(), 0,
                                            reinterpret_cast<sockaddr*>(&from), &length);
            if (size < 0) {
                // A refused earlier send (ICMP) is reported once; datagrams may still wait.
                if (errno == EINTR || errno == ECONNREFUSED) continue;
                break;  // EAGAIN: all taken
            }
            const QHostAddress sender(ntohl(from.sin_addr.s_addr));
            // Not heard at all: a flood from elsewhere takes no room in the queue.
            if (m_admits && !m_admits(sender)) continue;
            Datagram datagram{QByteArray(buffer.data(), size), sender, ntohs(from.sin_port)};
            bool wake = false;
            {
                std::lock_guard lock(m_lock);
                m_queuedBytes += datagram.Bytes.size() + ENTRY_COST;
                m_queue.push_back(std::move(datagram));
                while (m_queuedBytes > m_maxQueuedBytes && !m_queue.empty()) {
                    m_queuedBytes -= m_queue.front().Bytes.size() + ENTRY_COST;
                    m_queue.pop_front();
                    ++m_dropped;
                }
                wake = !m_wakePosted;
                m_wakePosted = true;
            }
            if (wake) WakeReader();
        }
    }
}

// Any thread: ReadyRead on the UI thread's next round. A wake-up that runs
// after the socket is gone finds its token gone with it.
void OscSocket::WakeReader() {
    m_dispatcher->Post([weak = m_weakToken] {
        if (const auto live = weak.lock()) emit live->Owner->ReadyRead();
    });
}

int OscSocket::Read(int max, const std::function<void(const Datagram&)>& handler) {
    std::vector<Datagram> batch;
    bool more = false;
    {
        std::lock_guard lock(m_lock);
        while (!m_queue.empty() && static_cast<int>(batch.size()) < max) {
            m_queuedBytes -= m_queue.front().Bytes.size() + ENTRY_COST;
            batch.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        more = !m_queue.empty();
        // With more waiting the wake stays posted (posted again below).
        m_wakePosted = more;
    }
    if (more) WakeReader();
    for (const Datagram& datagram : batch) handler(datagram);
    return static_cast<int>(batch.size());
}

bool OscSocket::Send(const QByteArray& datagram, const QHostAddress& to, quint16 port) {
    if (m_fd < 0) return false;
    bool isV4 = false;
    const quint32 v4 = to.toIPv4Address(&isV4);
    if (!isV4) return false;
    const sockaddr_in in = SocketAddress(v4, port);
    const ssize_t sent = ::sendto(m_fd, datagram.constData(), static_cast<size_t>(datagram.size()),
                                  MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&in), sizeof in);
    return sent == datagram.size();
}

qsizetype OscSocket::Queued() const {
    std::lock_guard lock(m_lock);
    return static_cast<qsizetype>(m_queue.size());
}

quint64 OscSocket::Dropped() const {
    std::lock_guard lock(m_lock);
    return m_dropped;
}

}  // namespace KelmControl::Services
