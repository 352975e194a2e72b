/*
 * Moves the calling thread into a network namespace of its own and prepares loopback there for
 * multicast. EnterUdpTestNetwork runs the full sequence: it turns off the application proxy,
 * enters the namespace and adds the multicast route, stopping at the first error. Functions that
 * return a QString report success as an empty one and failure as a message. RunIp and IgmpGroupsOn
 * then serve to change and inspect the network.
 */
#include "UdpPrivateNetwork.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QNetworkProxy>
#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace KelmControl::Testing {

namespace {

// The default argument reads errno at the moment of the call, before the string work here can
// change it. Callers that have saved the code pass it in.
QString SystemError(const char* what, int error = errno) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

// Route entries take the generic sockaddr, so the IPv4 form is filled in first and copied over
// bytewise; on Linux both are 16 bytes.
sockaddr ToSockaddr(const char* address) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &in.sin_addr);
    sockaddr out{};
    std::memcpy(&out, &in, sizeof in);
    return out;
}

// An ioctl on a throwaway socket of the current namespace; errno of the failure or 0.
int ControlIoctl(unsigned long request, void* argument) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    // The code is saved before close, which may overwrite errno.
    const int error = ::ioctl(fd, request, argument) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

}  // namespace

QString EnterUdpPrivateNetwork() {
    if (::geteuid() != 0) return QStringLiteral("a private network namespace needs root");
    // Affects the calling thread and threads it starts later. Threads already running, and sockets
    // already open, stay in the old namespace, so this has to come before them.
    if (::unshare(CLONE_NEWNET) != 0) return SystemError("unshare(CLONE_NEWNET)");
    ifreq request{};
    // The last byte of the zeroed field stays as the terminator.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first because SIOCSIFFLAGS replaces the whole set. Loopback starts out
    // down in a new namespace.
    if (const int error = ControlIoctl(SIOCGIFFLAGS, &request))
        return SystemError("SIOCGIFFLAGS", error);
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_MULTICAST);
    if (const int error = ControlIoctl(SIOCSIFFLAGS, &request))
        return SystemError("SIOCSIFFLAGS", error);
    return {};
}

QString SetUdpMulticastRoute(bool present) {
    rtentry route{};
    route.rt_dst = ToSockaddr("224.0.0.0");
    route.rt_genmask = ToSockaddr("240.0.0.0");
    route.rt_flags = RTF_UP;
    // The field is a pointer to non-const char, so the name sits in a writable array that lives
    // until the ioctl is done.
    char device[] = "lo";
    route.rt_dev = device;
    // Adding a route that exists gives EEXIST, deleting a missing one ESRCH.
    const int error = ControlIoctl(present ? SIOCADDRT : SIOCDELRT, &route);
    // Already in the wanted state is no failure.
    if (error == 0 || error == EEXIST || error == ESRCH) return {};
    return SystemError(present ? "SIOCADDRT" : "SIOCDELRT", error);
}

QString EnterUdpTestNetwork() {
    // Consulting them would happen on a thread of the socket's own.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    const QString noPrivateNetwork = EnterUdpPrivateNetwork();
    // The route is tried only after the namespace was entered, so a failure there leaves the
    // host's routes alone.
    return noPrivateNetwork.isEmpty() ? SetUdpMulticastRoute(true) : noPrivateNetwork;
}

// Spawned rather than forked: the thread sanitizer refuses threads after a
// fork of a process that has some already.
QString RunIp(const QStringList& arguments) {
    std::vector<QByteArray> words{QByteArrayLiteral("ip")};
    for (const QString& argument : arguments) words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    // These pointers lead into words, which must not grow or change from here until the spawn.
    for (QByteArray& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) != 0)
        return QStringLiteral("ip could not be started");
    int status = 0;
    // A signal can interrupt the wait, which is then repeated; the child would otherwise stay
    // unreaped.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return SystemError("waitpid");
    }
    // Death by a signal counts as a failure, like a non-zero exit status.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return QStringLiteral("ip ") + arguments.join(u' ') + QStringLiteral(" failed");
}

// Reads the namespace of the process's main thread. A file that cannot be opened gives the same
// empty list as an interface without groups.
QStringList IgmpGroupsOn(const QString& interfaceName) {
    QFile file(QStringLiteral("/proc/self/net/igmp"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList groups;
    bool inInterface = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        // Interface lines start in the first column and their group lines with a tab, so
        // inInterface carries over from a header to the groups below it.
        if (line.at(0) != '\t') {
            // "Idx<TAB>Device    : Count Querier"
            const QList<QByteArray> fields = line.simplified().split(' ');
            inInterface = fields.size() >= 2 && QString::fromLatin1(fields.at(1)) == interfaceName;
            continue;
        }
        if (!inInterface) continue;
        // The group as the kernel's network-order word printed in hex.
        bool ok = false;
        const quint32 word = line.trimmed().split(' ').value(0).left(8).toUInt(&ok, 16);
        if (!ok) continue;
        groups.append(QStringLiteral("%1.%2.%3.%4")
                          .arg(word & 0xFF)
                          .arg(word >> 8 & 0xFF)
                          .arg(word >> 16 & 0xFF)
                          .arg(word >> 24 & 0xFF));
    }
    return groups;
}

}  // namespace KelmControl::Testing
