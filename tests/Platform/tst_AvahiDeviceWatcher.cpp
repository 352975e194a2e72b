#include <avahi-common/error.h>
#include <avahi-core/publish.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/AvahiDeviceWatcher.h"
#include "Platform/AvahiGroupFreeDispatch.h"
#include "Platform/AvahiPollThread.h"
#include "Platform/DnssdBackendChoice.h"
#include "Platform/DnssdPublisher.h"

using namespace KelmControl::Platform;

namespace {

// Empty means that the sandbox stands. main fills it through EnterSandbox before the test object
// exists, and initTestCase turns a non-empty text into the skip reason.
QString g_sandboxProblem;

// A private network (only lo, up and multicast) and a private /run, so that
// the stacks under test meet nobody else's mDNS and no host daemon or bus.
bool EnterSandbox() {
    // Checked first to give a plain reason; without the needed privilege unshare would merely fail
    // with a permission error.
    if (geteuid() != 0) {
        g_sandboxProblem = QStringLiteral("needs root to make private network namespaces");
        return false;
    }
    // unshare moves the calling thread, and threads created later inherit its namespaces. A thread
    // that already existed would stay in the host's network.
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        g_sandboxProblem = QStringLiteral("unshare: ") + QString::fromUtf8(strerror(errno));
        return false;
    }
    // The recursive switch to private propagation has to come before the tmpfs mount. On a system
    // whose mounts are shared, the empty /run would otherwise spread back to the host and hide its
    // real /run.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) {
        g_sandboxProblem = QStringLiteral("mount: ") + QString::fromUtf8(strerror(errno));
        return false;
    }
    // The socket carries no traffic; it is just a handle for the interface ioctls.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    // The request is zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays
    // terminated.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first so that setting two of them keeps the rest. In the last
    // operand the comma expression changes the flags and then yields the result of the second
    // ioctl. A new network namespace starts with lo down, and mDNS needs it up and able to
    // multicast.
    const bool up =
        fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
        (request.ifr_flags |= IFF_UP | IFF_MULTICAST, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    if (fd >= 0) close(fd);
    if (!up) {
        g_sandboxProblem =
            QStringLiteral("cannot bring lo up: ") + QString::fromUtf8(strerror(errno));
        return false;
    }
    return true;
}

// A watcher takes its service type and domain from this text. The service name has to match the
// type that Unit7 and ManyUnits are published under, or the watchers find nothing.
const QString FILTER = QStringLiteral(
    "System.Devices.AepService.ProtocolId:={4526e8c1-8aac-4153-9b16-55e86ada0e54} AND "
    "System.Devices.Dnssd.Domain:=\"local\" AND "
    "System.Devices.Dnssd.ServiceName:=\"_netaudio-cmc._udp\"");

// The order matters: tests address the entries by index, for example PROPERTIES[1] for the
// instance name and PROPERTIES[3] for the address list. Add new entries at the end.
const QStringList PROPERTIES{
    QStringLiteral("System.Devices.Dnssd.HostName"),
    QStringLiteral("System.Devices.Dnssd.InstanceName"),
    QStringLiteral("System.Devices.Dnssd.ServiceName"),
    QStringLiteral("System.Devices.IpAddress"),
    QStringLiteral("System.Devices.Dnssd.PortNumber"),
    QStringLiteral("System.Devices.Dnssd.TextAttributes"),
};

// The host name is given without a domain and is expected back as "unit-7.local". The text records
// include a key without a value and a value that itself contains "=", so a parser that splits
// carelessly changes the list and fails the comparison.
DnssdServiceInstance Unit7() {
    DnssdServiceInstance unit;
    unit.InstanceName = QStringLiteral("Commentary 7");
    unit.HostName = QStringLiteral("unit-7");
    unit.Ipv4Address = QStringLiteral("10.77.0.21");
    unit.Port = 41161;
    unit.TextRecords = {QStringLiteral("vid=5175696C6C6D6572"),
                        QStringLiteral("model=0000000000000020"), QStringLiteral("flag"),
                        QStringLiteral("k=v=w")};
    return unit;
}

// Everything a watcher raises, recorded from Avahi's thread.
struct Recorder {
    // Guards the lists and counters, which handlers write on Avahi's thread while the test thread
    // polls them. It is mutable so that the const readers can lock it.
    mutable std::mutex mutex;
    QList<DeviceInformation> added;
    QStringList removed;
    int stopped = 0;
    int completed = 0;
    bool onCallerThread = false;

    // Subscribe before the watcher is started, as the tests do, or early events are missed. The
    // constructing thread is remembered here so that the Added handler can tell whether it runs on
    // that same thread.
    explicit Recorder(IDeviceWatcher& watcher) {
        const auto caller = std::this_thread::get_id();
        watcher.Added().Subscribe([this, caller](void*, const DeviceInformation& info) {
            std::lock_guard lock(mutex);
            // The flag is sticky: one report on the caller's thread keeps it true, whatever
            // follows.
            onCallerThread |= std::this_thread::get_id() == caller;
            added.append(info);
        });
        watcher.Updated().Subscribe([this](void*, const DeviceInformation& info) {
            std::lock_guard lock(mutex);
            // Updates go into the same list as additions, so AddedCount counts reports, not
            // distinct units. Use IdsByName when the number of units matters.
            added.append(info);
        });
        watcher.Removed().Subscribe([this](void*, const QString& id) {
            std::lock_guard lock(mutex);
            removed.append(id);
        });
        watcher.Stopped().Subscribe([this](void*, const EventArgs&) {
            std::lock_guard lock(mutex);
            ++stopped;
        });
        watcher.EnumerationCompleted().Subscribe([this](void*, const EventArgs&) {
            std::lock_guard lock(mutex);
            ++completed;
        });
    }

    qsizetype AddedCount() const {
        std::lock_guard lock(mutex);
        return added.size();
    }
    DeviceInformation FirstAdded() const {
        std::lock_guard lock(mutex);
        // value(0) yields a default-constructed DeviceInformation when nothing has been reported,
        // so wait for AddedCount() > 0 before reading it.
        return added.value(0);
    }
    // Instance name to the ids it was reported under.
    QMap<QString, QSet<QString>> IdsByName() const {
        std::lock_guard lock(mutex);
        QMap<QString, QSet<QString>> ids;
        // Repeated reports of one unit collapse into one id in its set. A set with two ids means
        // that the same name was reported under different ids.
        for (const DeviceInformation& info : added) {
            ids[info.Properties.value(QStringLiteral("System.Devices.Dnssd.InstanceName"))
                    .toString()]
                .insert(info.Id);
        }
        return ids;
    }
    QStringList Removed() const {
        std::lock_guard lock(mutex);
        return removed;
    }
    int Stopped() const {
        std::lock_guard lock(mutex);
        return stopped;
    }
    int Completed() const {
        std::lock_guard lock(mutex);
        return completed;
    }
    // Empties the lists but keeps the stopped and completed counters. Tests rely on this: after a
    // restart, Stopped() still being 1 shows that no second stop event came.
    void Clear() {
        std::lock_guard lock(mutex);
        added.clear();
        removed.clear();
    }
};

constexpr int DNSSD_TIMEOUT_MS = 20000;
// How long a new publication keeps announcing itself (three times, a second
// and then two apart), with room to spare.
constexpr int ANNOUNCEMENTS_MS = 4000;

// Compared for equality with CurrentDnssdProblem, so a change to the wording of the message has to
// be made here as well.
const QString WAITING_FOR_DAEMON =
    QStringLiteral("Unit discovery is waiting for the DNS-SD service (avahi-daemon) to start");

// Takes every free file descriptor of the process while it lives, so that
// an embedded stack started meanwhile cannot open its sockets.
class DescriptorsTaken {
public:
    DescriptorsTaken() {
        getrlimit(RLIMIT_NOFILE, &m_limit);
        // A low limit keeps the number of descriptors to take small.
        rlimit low = m_limit;
        // Only the soft limit is lowered, which lets the destructor raise it again. A soft limit
        // of 1048576 becomes 4096, while one of 1024 stays 1024.
        low.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, 4096);
        setrlimit(RLIMIT_NOFILE, &low);
        // Opens until the first failure. The loop ends on any error, so TookAll has to check that
        // the descriptors really ran out.
        for (;;) {
            const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            m_fds.push_back(fd);
        }
    }
    ~DescriptorsTaken() {
        // Runs at the end of the enclosing scope, which is how a test ends the shortage and lets a
        // stack open its sockets again.
        for (const int fd : m_fds) close(fd);
        setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    // Reads the errno left by the open that ended the constructor's loop. Ask directly after
    // construction, before another call can overwrite it.
    bool TookAll() const { return errno == EMFILE && !m_fds.empty(); }

private:
    rlimit m_limit{};
    std::vector<int> m_fds;
};

// A system bus and an avahi-daemon of the test's own, inside its sandbox
// (the private /run holds their sockets and pid files). The bus sits at the
// default address, which libdbus reads only once per process.
// A child process started with posix_spawn (unlike fork, it leaves a
// threaded process and ThreadSanitizer alone) through setpriv, so that it
// ends with the test even when the test dies. Its output goes nowhere.
class SpawnedProcess {
public:
    ~SpawnedProcess() { Stop(); }

    // Forget about a running child first: m_pid is overwritten, so call Stop before starting again
    // with the same object. True means that setpriv was spawned; whether the tool behind it works
    // has to be seen from its effects, such as a socket or an answer.
    bool Start(const char* path, std::vector<std::string> arguments) {
        // For the bus the command becomes "/usr/bin/setpriv --pdeathsig TERM --
        // /usr/bin/dbus-daemon --config-file=...". The "--" keeps setpriv from reading the tool's
        // own options. setpriv then executes the tool in the same process, so m_pid is the tool's
        // pid.
        arguments.insert(arguments.begin(), {"--pdeathsig", "TERM", "--", path});
        std::vector<char*> argv{const_cast<char*>(SETPRIV)};
        // argv points into the strings of arguments, so the vector must not change from here until
        // posix_spawn has returned. That is why the prefix is inserted beforehand.
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int error = posix_spawn(&m_pid, SETPRIV, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn leaves the pid unspecified on failure; -1 makes a later Stop do nothing.
        if (error != 0) m_pid = -1;
        return m_pid > 0;
    }

    void Stop() {
        // Makes Stop repeatable and lets the destructor run after an explicit Stop or without any
        // Start. It also keeps kill away from pid -1, which would signal every process it may
        // reach.
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        // Polls for up to 100 rounds of 50 ms, about 5 seconds, so that the child can end cleanly.
        // waitpid returns 0 while it still runs; any other result ends the loop, and a successful
        // one has also reaped the child.
        for (int i = 0; i < 100 && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i) {
            QTest::qWait(50);
            // In the last round the child is killed and waited for without a limit, which leaves
            // no zombie.
            if (i == 99) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
            }
        }
        m_pid = -1;
    }

    static constexpr const char* SETPRIV = "/usr/bin/setpriv";

private:
    pid_t m_pid = -1;
};

// A system bus and an avahi-daemon of the test's own, inside its sandbox
// (the private /run holds their sockets and pid files). The bus sits at the
// default address, which libdbus reads only once per process.
class PrivateDaemons {
public:
    ~PrivateDaemons() {
        // The daemon goes before the bus it is connected to. Removing the socket file afterwards
        // returns /run to the state that tests without a bus expect.
        StopAvahi();
        m_bus.Stop();
        QFile::remove(SOCKET);
    }

    // Empty on success, else why the daemons could not run.
    QString Start() {
        // A missing tool is returned as text rather than failed here, and the callers turn it into
        // a skip, so the other tests still count on a machine without the daemons.
        for (const char* tool : {SpawnedProcess::SETPRIV, BUS_DAEMON, AVAHI_DAEMON}) {
            if (!QFileInfo::exists(QString::fromUtf8(tool))) {
                return QStringLiteral("%1 is not installed").arg(QString::fromUtf8(tool));
            }
        }
        // /run is a fresh tmpfs, so the directories for the sockets and pid files do not exist
        // yet.
        QDir().mkpath(QStringLiteral("/run/dbus"));
        QDir().mkpath(QStringLiteral("/run/avahi-daemon"));
        // A leftover socket file would satisfy the wait below before the new bus is listening.
        QFile::remove(SOCKET);
        // The bus keeps running as root: a change of user would clear the
        // parent-death signal.
        QFile busConfig(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!busConfig.open(QIODevice::WriteOnly)) return QStringLiteral("no bus configuration");
        // The policy allows every user to own names and exchange messages, so avahi-daemon can
        // claim its bus name without the policy files of an installed system.
        busConfig.write(
            "<busconfig><type>system</type>"
            "<listen>unix:path=/run/dbus/system_bus_socket</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
            "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy>"
            "</busconfig>\n");
        busConfig.close();
        // "--nofork" keeps the bus in the spawned process. If it went into the background, m_bus
        // would hold the pid of a parent that has already exited and could not stop it.
        if (!m_bus.Start(BUS_DAEMON, {"--config-file=" + busConfig.fileName().toStdString(),
                                      "--nofork", "--nopidfile"})) {
            return QStringLiteral("dbus-daemon does not start");
        }
        // Waits up to 5 seconds for the socket, since a successful spawn does not yet mean that
        // the bus listens. avahi-daemon needs the bus from its start.
        for (int i = 0; i < 100 && !QFileInfo::exists(SOCKET); ++i) QTest::qWait(50);
        if (!QFileInfo::exists(SOCKET)) return QStringLiteral("dbus-daemon makes no socket");

        QFile config(m_dir.filePath(QStringLiteral("avahi-daemon.conf")));
        if (!config.open(QIODevice::WriteOnly)) return QStringLiteral("no avahi configuration");
        // IPv4 alone matches the sandbox and the addresses the tests compare. Host information and
        // workstation records are off, so the daemon announces less of its own beside the test
        // units.
        config.write(
            "[server]\nuse-ipv4=yes\nuse-ipv6=no\nenable-dbus=yes\n"
            "[wide-area]\nenable-wide-area=no\n"
            "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
        config.close();
        if (!StartAvahi()) return QStringLiteral("avahi-daemon does not start");
        // Answering on the bus, so that an automatic choice made now finds it.
        AvahiDeviceWatcher probe(FILTER, PROPERTIES,
                                 DeviceInformationKind::AssociationEndpointService,
                                 DnssdBackend::Daemon);
        // The probe is forced to the daemon back end, so an active back end shows that the daemon
        // was reached. It gets up to 200 rounds of 50 ms, about 10 seconds, and disappears when
        // Start returns.
        probe.Start();
        for (int i = 0; i < 200 && !probe.ActiveBackend(); ++i) QTest::qWait(50);
        return probe.ActiveBackend() ? QString() : QStringLiteral("avahi-daemon does not answer");
    }

    bool StartAvahi() {
        // Also used alone to bring the daemon back after StopAvahi: the bus and the configuration
        // file are still there. "--no-drop-root" keeps the parent-death signal here too, as a
        // change of user would clear it.
        return m_avahi.Start(
            AVAHI_DAEMON, {"--no-drop-root", "--no-chroot", "--no-rlimits", "--no-proc-title", "-f",
                           m_dir.filePath(QStringLiteral("avahi-daemon.conf")).toStdString()});
    }

    void StopAvahi() { m_avahi.Stop(); }

private:
    static constexpr const char* BUS_DAEMON = "/usr/bin/dbus-daemon";
    static constexpr const char* AVAHI_DAEMON = "/usr/sbin/avahi-daemon";
    static inline const QString SOCKET = QStringLiteral("/run/dbus/system_bus_socket");

    // Holds both configuration files. It has to last as long as the object, because StartAvahi
    // reads the file again on a restart.
    QTemporaryDir m_dir;
    SpawnedProcess m_bus;
    SpawnedProcess m_avahi;
};

// Many units published from one embedded server of the test's own, each with
// a host name and address record of its own, the way a large facility looks.
class ManyUnits {
public:
    explicit ManyUnits(int count) : m_count(count) {
        // Posted from the constructor body, when the members declared after m_thread are
        // initialised as well. Make therefore finds m_server and m_group null and the mutex ready.
        m_thread.Post([this] { Make(); });
    }
    ~ManyUnits() {
        m_thread.RunAndStop([this] {
            // The group belongs to the server, so it is freed first. Both pointers may still be
            // null if the server never came up or never reached the running state.
            if (m_group) avahi_s_entry_group_free(m_group);
            if (m_server) {
                avahi_server_free(m_server);
                UnregisterEmbeddedServer(m_server);
            }
        });
    }
    // Becomes true once the group with all units is announced and is not reset afterwards. Poll it
    // together with Failure, or a failed group is noticed only at the timeout.
    bool Established() const { return m_established; }
    QString Failure() const {
        std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    void Make() {
        AvahiServerConfig config;
        avahi_server_config_init(&config);
        // The server's own host information, address, workstation and domain records are switched
        // off, so that the network carries the records of the units.
        config.use_ipv6 = 0;
        config.publish_hinfo = 0;
        config.publish_addresses = 0;
        config.publish_workstation = 0;
        config.publish_domain = 0;
        config.enable_wide_area = 0;
        int error = 0;
        // The result is used only to detect failure. avahi_server_new can call OnServer before it
        // returns, so the callback stores the server pointer and Make does not.
        AvahiServer* server = avahi_server_new(m_thread.Api(), &config, &OnServer, this, &error);
        // The server keeps its own copy of the configuration, so the local one is freed whether or
        // not the server was created.
        avahi_server_config_free(&config);
        if (!server) Fail(avahi_strerror(error));
    }
    static void OnServer(AvahiServer* server, AvahiServerState state, void* self) {
        auto* units = static_cast<ManyUnits*>(self);
        // The first callback adopts the server, before Publish needs m_server. Later state changes
        // leave it alone, so the server is registered once.
        if (!units->m_server) {
            units->m_server = server;
            RegisterEmbeddedServer(server);
        }
        // Records can be added once the server runs. The check of m_group stops a second
        // publication if the server returns to the running state.
        if (state == AVAHI_SERVER_RUNNING && !units->m_group) units->Publish();
    }
    static void OnGroup(AvahiServer*, AvahiSEntryGroup*, AvahiEntryGroupState state, void* self) {
        auto* units = static_cast<ManyUnits*>(self);
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) units->m_established = true;
        // The host and instance names are numbered and therefore unique, so a collision is an
        // error here and no other name is tried.
        if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE) {
            units->Fail("the entry group failed");
        }
    }
    // Puts the records of all units into one group and commits it once, so a single established
    // state covers the whole set.
    void Publish() {
        m_group = avahi_s_entry_group_new(m_server, &OnGroup, this);
        for (int i = 0; i < m_count && m_group; ++i) {
            const QByteArray host = "many-" + QByteArray::number(i) + ".local";
            const QByteArray name = "Unit " + QByteArray::number(i);
            const QByteArray text =
                QStringLiteral("10.78.%1.%2").arg(i / 250).arg(i % 250 + 1).toLatin1();
            AvahiAddress address{};
            avahi_address_parse(text.constData(), AVAHI_PROTO_INET, &address);
            // The address is added before the service that points to its host name. In the service
            // call the null domain selects the server's default, and the final null ends the list
            // of text records.
            if (avahi_server_add_address(m_server, m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                         AvahiPublishFlags(0), host.constData(), &address) < 0 ||
                avahi_server_add_service(
                    m_server, m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
                    name.constData(), "_netaudio-cmc._udp", nullptr, host.constData(), 41161,
                    "vid=5175696C6C6D6572", "model=0000000000000020", nullptr) < 0) {
                Fail(avahi_strerror(avahi_server_errno(m_server)));
                // Leaves without a commit, so a partly filled group is not announced. The
                // destructor still frees it.
                return;
            }
        }
        if (avahi_s_entry_group_commit(m_group) < 0) {
            Fail(avahi_strerror(avahi_server_errno(m_server)));
        }
    }
    void Fail(const char* reason) {
        std::lock_guard lock(m_mutex);
        // Keeps the first reason, which is nearest to the cause; later failures are often just its
        // consequences.
        if (m_failure.isEmpty()) m_failure = QString::fromUtf8(reason);
    }

    const int m_count;
    AvahiPollThread m_thread;
    AvahiServer* m_server = nullptr;
    AvahiSEntryGroup* m_group = nullptr;
    // Written in the callbacks and polled by the test thread. m_failure has the mutex for the same
    // purpose, while m_server and m_group are used only in work given to m_thread and in its
    // callbacks.
    std::atomic<bool> m_established{false};
    mutable std::mutex m_mutex;
    QString m_failure;
};

}  // namespace

// Lets QFETCH and the data tables carry the enum in a QVariant. It stands outside the namespaces
// and before its first use, as the macro requires.
Q_DECLARE_METATYPE(KelmControl::Platform::DnssdBackend)

class tst_AvahiDeviceWatcher : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A skip inside initTestCase makes Qt Test skip the remaining test functions too, so no
        // test touches the host's network.
        if (!g_sandboxProblem.isEmpty()) QSKIP(qPrintable(g_sandboxProblem));
        // The private /run has no system bus until a test starts one.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")));
    }

    void readsServiceAndDomainFromTheFilter() {
        AvahiDeviceWatcher watcher(FILTER, PROPERTIES,
                                   DeviceInformationKind::AssociationEndpointService,
                                   DnssdBackend::Embedded);
        QCOMPARE(watcher.ServiceType(), QStringLiteral("_netaudio-cmc._udp"));
        QCOMPARE(watcher.Domain(), QStringLiteral("local"));
        QCOMPARE(watcher.Status(), DeviceWatcherStatus::Created);
        // The filter here names a domain but no service. The constructor itself has to refuse it,
        // before any Start.
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument,
            AvahiDeviceWatcher(QStringLiteral("System.Devices.Dnssd.Domain:=\"local\""), PROPERTIES,
                               DeviceInformationKind::AssociationEndpointService,
                               DnssdBackend::Embedded));
    }

    // Qt Test runs the test of the same name once per row. The second row shows that the automatic
    // choice ends at the embedded stack when no bus is there.
    void reportsAPublishedInstance_data() {
        QTest::addColumn<DnssdBackend>("backend");
        QTest::newRow("embedded") << DnssdBackend::Embedded;
        QTest::newRow("automatic without a bus") << DnssdBackend::Automatic;
    }
    void reportsAPublishedInstance() {
        QFETCH(DnssdBackend, backend);
        DnssdPublisher publisher(backend);
        publisher.Publish(Unit7());
        // Waiting for the established state keeps publication problems apart from discovery
        // problems, and the active back end is read after the choice has been made.
        QTRY_COMPARE_WITH_TIMEOUT(publisher.Status(), DnssdPublisherStatus::Established,
                                  DNSSD_TIMEOUT_MS);
        QCOMPARE(publisher.ActiveBackend(), std::optional(DnssdBackend::Embedded));

        AvahiDeviceWatcher watcher(FILTER, PROPERTIES,
                                   DeviceInformationKind::AssociationEndpointService, backend);
        Recorder recorder(watcher);
        watcher.Start();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.AddedCount() > 0, DNSSD_TIMEOUT_MS);
        QCOMPARE(watcher.ActiveBackend(), std::optional(DnssdBackend::Embedded));

        const DeviceInformation info = recorder.FirstAdded();
        QVERIFY(!info.Id.isEmpty());
        const DevicePropertySet& p = info.Properties;
        // The counts have to agree, so a property that was not asked for fails the test just like
        // a missing one.
        QCOMPARE(p.keys().size(), PROPERTIES.size());
        QCOMPARE(p.value(PROPERTIES[0]), QVariant(QStringLiteral("unit-7.local")));
        QCOMPARE(p.value(PROPERTIES[1]), QVariant(QStringLiteral("Commentary 7")));
        QCOMPARE(p.value(PROPERTIES[2]), QVariant(QStringLiteral("_netaudio-cmc._udp")));
        QCOMPARE(p.value(PROPERTIES[3]), QVariant(QStringList{QStringLiteral("10.77.0.21")}));
        // Converted to quint16 first, so the number is compared whatever integer type the QVariant
        // holds.
        QCOMPARE(p.value(PROPERTIES[4]).value<quint16>(), quint16(41161));
        QCOMPARE(p.value(PROPERTIES[5]), QVariant(Unit7().TextRecords));
        // Reports have to come from another thread than the one that built the recorder, so
        // subscribers must do their own locking or queuing.
        QVERIFY(!recorder.onCallerThread);

        QTRY_COMPARE_WITH_TIMEOUT(recorder.Completed(), 1, DNSSD_TIMEOUT_MS);
        QCOMPARE(watcher.Status(), DeviceWatcherStatus::EnumerationCompleted);
    }

    void stopThenStartReportsAgain() {
        DnssdPublisher publisher(DnssdBackend::Embedded);
        publisher.Publish(Unit7());
        AvahiDeviceWatcher watcher(FILTER, PROPERTIES,
                                   DeviceInformationKind::AssociationEndpointService,
                                   DnssdBackend::Embedded);
        Recorder recorder(watcher);
        watcher.Start();
        // A second Start on a running watcher is a caller's error and throws; the discovery
        // already under way goes on.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, watcher.Start());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.AddedCount() > 0, DNSSD_TIMEOUT_MS);

        watcher.Stop();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Stopped(), 1, DNSSD_TIMEOUT_MS);
        QCOMPARE(watcher.Status(), DeviceWatcherStatus::Stopped);
        // Cleared between the stop event and the restart, so a report seen below can only stem
        // from the second run.
        recorder.Clear();

        watcher.Start();
        // Avahi's thread may already have finished the enumeration from its cache.
        const DeviceWatcherStatus restarted = watcher.Status();
        QVERIFY(restarted == DeviceWatcherStatus::Started ||
                restarted == DeviceWatcherStatus::EnumerationCompleted);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.AddedCount() > 0, DNSSD_TIMEOUT_MS);
        QCOMPARE(recorder.FirstAdded().Properties.value(PROPERTIES[1]),
                 QVariant(QStringLiteral("Commentary 7")));
        // The counter survives Clear, so 1 means that the restart raised no further stop event.
        QCOMPARE(recorder.Stopped(), 1);
    }

    void stopWhileStoppingIsRefused() {
        DnssdPublisher publisher(DnssdBackend::Embedded);
        publisher.Publish(Unit7());
        AvahiDeviceWatcher watcher(FILTER, PROPERTIES,
                                   DeviceInformationKind::AssociationEndpointService,
                                   DnssdBackend::Embedded);
        // Stop before the first Start is accepted and leaves the status at Created, unlike the
        // second Stop further down, which throws.
        watcher.Stop();  // nothing to stop yet
        QCOMPARE(watcher.Status(), DeviceWatcherStatus::Created);

        // Hold Avahi's thread inside the first report so that the stop cannot complete.
        std::promise<void> reported;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::once_flag once;
        watcher.Added().Subscribe([&](void*, const DeviceInformation&) {
            // A promise can be set only once, so call_once covers further reports. The first
            // report signals that it arrived and then blocks its thread until the test releases
            // it.
            std::call_once(once, [&] {
                reported.set_value();
                released.wait();
            });
        });
        Recorder recorder(watcher);
        watcher.Start();
        // From here on Avahi's thread is known to be inside the handler, which makes the Stopping
        // state below certain to be seen and not a matter of timing.
        reported.get_future().wait();

        watcher.Stop();
        QCOMPARE(watcher.Status(), DeviceWatcherStatus::Stopping);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, watcher.Stop());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, watcher.Start());
        // Lets the handler return, after which the pending stop can finish and raise its event.
        release.set_value();

        QTRY_COMPARE_WITH_TIMEOUT(recorder.Stopped(), 1, DNSSD_TIMEOUT_MS);
        QCOMPARE(watcher.Status(), DeviceWatcherStatus::Stopped);
    }

    void withdrawnInstanceIsRemovedAndComesBack() {
        DnssdPublisher publisher(DnssdBackend::Embedded);
        publisher.Publish(Unit7());
        AvahiDeviceWatcher watcher(FILTER, PROPERTIES,
                                   DeviceInformationKind::AssociationEndpointService,
                                   DnssdBackend::Embedded);
        Recorder recorder(watcher);
        watcher.Start();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.AddedCount() > 0, DNSSD_TIMEOUT_MS);
        // The id is kept to check that the removal names the same instance and that the instance
        // gets the same id when it returns.
        const QString id = recorder.FirstAdded().Id;
        // Without this the first publication's report would satisfy the wait after the second one.
        recorder.Clear();

        // Without the goodbye the records would live on for their TTL (minutes).
        publisher.Withdraw();
        QTRY_COMPARE_WITH_TIMEOUT(publisher.Status(), DnssdPublisherStatus::Idle, DNSSD_TIMEOUT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.Removed().contains(id), DNSSD_TIMEOUT_MS);

        publisher.Publish(Unit7());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.AddedCount() > 0, DNSSD_TIMEOUT_MS);
        QCOMPARE(recorder.FirstAdded().Id, id);
    }

    // Two embedded stacks on one host, the second starting as the first has
    // its answer: both ask again after 1, 3, 7... seconds, the second always a
    // moment after the first, whose known answers the responder takes for the
    // whole host's. The second hears nothing until a refresh gives it a new
    // server, whose questions leave out of step.
    void aStackInStepWithAnotherFindsTheUnitsAfterARefresh() {
        DnssdPublisher publisher(DnssdBackend::Embedded);
        publisher.Publish(Unit7());
        QTRY_COMPARE_WITH_TIMEOUT(publisher.Status(), DnssdPublisherStatus::Established,
                                  DNSSD_TIMEOUT_MS);
        // Once its announcements are over, only questions make it speak.
        QTest::qWait(ANNOUNCEMENTS_MS);
        AvahiDeviceWatcher first(FILTER, PROPERTIES,
                                 DeviceInformationKind::AssociationEndpointService,
                                 DnssdBackend::Embedded);
        AvahiDeviceWatcher second(FILTER, PROPERTIES,
                                  DeviceInformationKind::AssociationEndpointService,
                                  DnssdBackend::Embedded);
        Recorder firstRecorder(first);
        Recorder secondRecorder(second);
        first.Start();
        QTRY_VERIFY_WITH_TIMEOUT(firstRecorder.AddedCount() > 0, DNSSD_TIMEOUT_MS);
        second.Start();
        QTest::qWait(int(AvahiDeviceWatcher::FIRST_RENEWAL.count()));

        // What a refresh of discovery does.
        second.Stop();
        QTRY_COMPARE_WITH_TIMEOUT(secondRecorder.Stopped(), 1, DNSSD_TIMEOUT_MS);
        second.Start();
        QTRY_VERIFY_WITH_TIMEOUT(secondRecorder.AddedCount() > 0, DNSSD_TIMEOUT_MS);
        QCOMPARE(secondRecorder.FirstAdded().Properties.value(PROPERTIES[1]),
                 QVariant(QStringLiteral("Commentary 7")));
    }

    void namesWithPlaceholdersKeepTheirOwnInstance() {
        // Before ids were built in one step, "%5" took the id of "0".
        QList<std::shared_ptr<DnssdPublisher>> publishers;
        const QStringList names{QStringLiteral("0"), QStringLiteral("%5"),
                                QStringLiteral("Studio2"), QStringLiteral("Studio%4")};
        for (qsizetype i = 0; i < names.size(); ++i) {
            DnssdServiceInstance unit = Unit7();
            unit.InstanceName = names[i];
            unit.HostName = QStringLiteral("unit-%1").arg(i);
            unit.Ipv4Address = QStringLiteral("10.77.0.%1").arg(21 + i);
            publishers.append(std::make_shared<DnssdPublisher>(DnssdBackend::Embedded));
            publishers.last()->Publish(unit);
        }
        AvahiDeviceWatcher watcher(FILTER, PROPERTIES,
                                   DeviceInformationKind::AssociationEndpointService,
                                   DnssdBackend::Embedded);
        Recorder recorder(watcher);
        watcher.Start();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.IdsByName().size(), names.size(), DNSSD_TIMEOUT_MS);
        const auto ids = recorder.IdsByName();
        QSet<QString> all;
        for (const QString& name : names) {
            QVERIFY2(ids.contains(name), qPrintable(name));
            QCOMPARE(ids[name].size(), 1);
            // Each name has exactly one id, so the union has four entries only if no two names
            // share one. If "0" and "%5" had the same id, it would have three.
            all.unite(ids[name]);
        }
        QCOMPARE(all.size(), names.size());
    }

    // avahi-core's default cache (4,096 records per interface) holds fewer
    // than the four records of each of 1,200 units.
    void theEmbeddedStackListsOverAThousandUnits() {
#if defined(__SANITIZE_THREAD__)
        // Nearly all of this case's time is avahi-core comparing names, through
        // the sanitizer's interceptors of libc: minutes on two cores, and no
        // thread of ours in it. The other builds check the number.
        QSKIP("a count of the embedded stack's capacity, not of threads");
#endif
        constexpr int COUNT = 1200;
        ManyUnits units(COUNT);
        QTRY_VERIFY2_WITH_TIMEOUT(units.Established() || !units.Failure().isEmpty(),
                                  qPrintable(units.Failure()), 120000);
        QVERIFY2(units.Failure().isEmpty(), qPrintable(units.Failure()));
        AvahiDeviceWatcher watcher(FILTER, PROPERTIES,
                                   DeviceInformationKind::AssociationEndpointService,
                                   DnssdBackend::Embedded);
        Recorder recorder(watcher);
        watcher.Start();
        QTRY_VERIFY2_WITH_TIMEOUT(recorder.IdsByName().size() >= COUNT,
                                  qPrintable(QStringLiteral("%1 of %2 units reported")
                                                 .arg(recorder.IdsByName().size())
                                                 .arg(COUNT)),
                                  120000);
    }

    void aRefusedPublicationFails() {
        DnssdServiceInstance unit = Unit7();
        // The text cannot be parsed as an address, so publishing fails for a reason that does not
        // depend on the network.
        unit.Ipv4Address = QStringLiteral("not an address");
        DnssdPublisher publisher(DnssdBackend::Embedded);
        publisher.Publish(unit);
        QTRY_COMPARE_WITH_TIMEOUT(publisher.Status(), DnssdPublisherStatus::Failed,
                                  DNSSD_TIMEOUT_MS);
        QVERIFY(LastDnssdError().contains(QStringLiteral("publishing")));

        publisher.Publish(Unit7());  // a good instance afterwards is published
        QTRY_COMPARE_WITH_TIMEOUT(publisher.Status(), DnssdPublisherStatus::Established,
                                  DNSSD_TIMEOUT_MS);
    }

    void aDaemonThatIsNotThereIsNamedUntilItStarts() {
        // The private /run holds no bus: the daemon back end cannot connect.
        AvahiDeviceWatcher watcher(FILTER, PROPERTIES,
                                   DeviceInformationKind::AssociationEndpointService,
                                   DnssdBackend::Daemon);
        Recorder recorder(watcher);
        // A precondition: with a problem left over from an earlier test, the wait below could not
        // show that this watcher raised it.
        QCOMPARE(CurrentDnssdProblem(), QString());
        watcher.Start();
        QTRY_COMPARE_WITH_TIMEOUT(CurrentDnssdProblem(), WAITING_FOR_DAEMON, DNSSD_TIMEOUT_MS);
        // Waiting for the daemon is not a failure: the watcher stays started and connects later
        // without another Start.
        QCOMPARE(watcher.Status(), DeviceWatcherStatus::Started);

        PrivateDaemons daemons;
        const QString problem = daemons.Start();
        if (!problem.isEmpty()) QSKIP(qPrintable(problem));
        DnssdPublisher publisher(DnssdBackend::Daemon);
        publisher.Publish(Unit7());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.AddedCount() > 0, DNSSD_TIMEOUT_MS);
        QCOMPARE(CurrentDnssdProblem(), QString());
    }

    void aFailedEmbeddedStackRecoversByItself() {
        DnssdPublisher publisher(DnssdBackend::Embedded);
        // The publisher is established before the descriptors are taken, so a unit is already
        // announced when the watcher recovers.
        publisher.Publish(Unit7());
        QTRY_COMPARE_WITH_TIMEOUT(publisher.Status(), DnssdPublisherStatus::Established,
                                  DNSSD_TIMEOUT_MS);
        AvahiDeviceWatcher watcher(FILTER, PROPERTIES,
                                   DeviceInformationKind::AssociationEndpointService,
                                   DnssdBackend::Embedded);
        Recorder recorder(watcher);
        {
            // avahi-core cannot open its sockets: the stack fails at once.
            DescriptorsTaken taken;
            QVERIFY(taken.TookAll());
            // Has to be set before Start, which triggers the warning. It keeps the expected
            // message out of the log, and Qt Test fails the test if the message does not come.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("embedded stack.*failed"));
            watcher.Start();
            QTRY_COMPARE_WITH_TIMEOUT(watcher.Status(), DeviceWatcherStatus::Aborted,
                                      DNSSD_TIMEOUT_MS);
            QVERIFY2(CurrentDnssdProblem().startsWith(QStringLiteral(
                         "Unit discovery stopped because the built-in DNS-SD service failed")),
                     qPrintable(CurrentDnssdProblem()));
        }
        // Made anew after a delay, it browses and reports again: no Start needed.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.AddedCount() > 0, DNSSD_TIMEOUT_MS);
        // Recovery has to withdraw the message for the operator too, not just bring the reports
        // back.
        QCOMPARE(CurrentDnssdProblem(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(watcher.Status(), DeviceWatcherStatus::EnumerationCompleted,
                                  DNSSD_TIMEOUT_MS);
        // Refresh cycles work again, so the list ages again.
        watcher.Stop();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Stopped(), 1, DNSSD_TIMEOUT_MS);
        recorder.Clear();
        watcher.Start();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.AddedCount() > 0, DNSSD_TIMEOUT_MS);
    }

    void stopEndsTheRecoveryOfAnAbortedWatcher() {
        AvahiDeviceWatcher watcher(FILTER, PROPERTIES,
                                   DeviceInformationKind::AssociationEndpointService,
                                   DnssdBackend::Embedded);
        Recorder recorder(watcher);
        {
            DescriptorsTaken taken;
            QVERIFY(taken.TookAll());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("embedded stack.*failed"));
            watcher.Start();
            QTRY_COMPARE_WITH_TIMEOUT(watcher.Status(), DeviceWatcherStatus::Aborted,
                                      DNSSD_TIMEOUT_MS);
        }
        // An aborted watcher accepts Stop and still raises its stop event, so callers need no
        // special case for it.
        watcher.Stop();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.Stopped(), 1, DNSSD_TIMEOUT_MS);
        QCOMPARE(watcher.Status(), DeviceWatcherStatus::Stopped);
        // Past the recovery delay it stays stopped.
        QTest::qWait(int(AvahiDeviceWatcher::RECOVERY_DELAY.count()) + 1000);
        QCOMPARE(watcher.Status(), DeviceWatcherStatus::Stopped);
    }

    void browsesOnlyTheChosenInterfaces_data() {
        QTest::addColumn<DnssdBackend>("backend");
        QTest::newRow("embedded") << DnssdBackend::Embedded;
        QTest::newRow("daemon") << DnssdBackend::Daemon;
    }
    void browsesOnlyTheChosenInterfaces() {
        QFETCH(DnssdBackend, backend);
        // Constructed for both rows but started only for the daemon row. In the embedded row its
        // destructor finds no process to stop.
        PrivateDaemons daemons;
        if (backend == DnssdBackend::Daemon) {
            const QString problem = daemons.Start();
            if (!problem.isEmpty()) QSKIP(qPrintable(problem));
        }
        DnssdPublisher publisher(backend);
        publisher.Publish(Unit7());
        // The sandbox has lo only, where the unit is published.
        AvahiDeviceWatcher elsewhere(FILTER, PROPERTIES,
                                     DeviceInformationKind::AssociationEndpointService, backend,
                                     {QStringLiteral("kelmabsent0")});
        Recorder elsewhereRecorder(elsewhere);
        elsewhere.Start();
        // Waiting for the interface's name in the message shows that the first watcher has looked
        // for its interface before the second one starts.
        QTRY_VERIFY_WITH_TIMEOUT(CurrentDnssdProblem().contains(QStringLiteral("kelmabsent0")),
                                 DNSSD_TIMEOUT_MS);
        QVERIFY2(CurrentDnssdProblem().contains(QStringLiteral("not present")),
                 qPrintable(CurrentDnssdProblem()));

        // One absent interface in the list must not keep the watcher from browsing on the one that
        // exists.
        AvahiDeviceWatcher onLoopback(FILTER, PROPERTIES,
                                      DeviceInformationKind::AssociationEndpointService, backend,
                                      {QStringLiteral("kelmabsent0"), QStringLiteral("lo")});
        Recorder loopbackRecorder(onLoopback);
        onLoopback.Start();
        QTRY_VERIFY_WITH_TIMEOUT(loopbackRecorder.AddedCount() > 0, DNSSD_TIMEOUT_MS);
        // Waiting for the end of the enumeration gives the other watcher the same time to report
        // something by mistake.
        QTRY_COMPARE_WITH_TIMEOUT(loopbackRecorder.Completed(), 1, DNSSD_TIMEOUT_MS);
        QCOMPARE(loopbackRecorder.FirstAdded().Properties.value(PROPERTIES[1]),
                 QVariant(QStringLiteral("Commentary 7")));
        // What the loopback watcher found in that time never reached the other.
        QCOMPARE(elsewhereRecorder.AddedCount(), 0);
    }

    void daemonBackEndReportsAndResumes_data() {
        QTest::addColumn<DnssdBackend>("backend");
        QTest::newRow("daemon") << DnssdBackend::Daemon;
        QTest::newRow("automatic with a daemon") << DnssdBackend::Automatic;
    }
    void daemonBackEndReportsAndResumes() {
        QFETCH(DnssdBackend, backend);
        PrivateDaemons daemons;
        // Start returns an empty text only after the daemon has answered a probe, so the automatic
        // row finds it and must choose it.
        const QString problem = daemons.Start();
        if (!problem.isEmpty()) QSKIP(qPrintable(problem));

        DnssdPublisher publisher(backend);
        publisher.Publish(Unit7());
        AvahiDeviceWatcher watcher(FILTER, PROPERTIES,
                                   DeviceInformationKind::AssociationEndpointService, backend);
        Recorder recorder(watcher);
        watcher.Start();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.AddedCount() > 0, DNSSD_TIMEOUT_MS);
        QCOMPARE(watcher.ActiveBackend(), std::optional(DnssdBackend::Daemon));
        QCOMPARE(publisher.ActiveBackend(), std::optional(DnssdBackend::Daemon));
        const DevicePropertySet p = recorder.FirstAdded().Properties;
        QCOMPARE(p.value(PROPERTIES[0]), QVariant(QStringLiteral("unit-7.local")));
        QCOMPARE(p.value(PROPERTIES[1]), QVariant(QStringLiteral("Commentary 7")));
        QCOMPARE(p.value(PROPERTIES[3]), QVariant(QStringList{QStringLiteral("10.77.0.21")}));
        QCOMPARE(p.value(PROPERTIES[5]), QVariant(Unit7().TextRecords));

        QTRY_COMPARE_WITH_TIMEOUT(CurrentDnssdProblem(), QString(), DNSSD_TIMEOUT_MS);

        // The daemon goes away and comes back: both reconnect by themselves,
        // and the operator is told while it is away.
        daemons.StopAvahi();
        // Both effects of the loss are awaited before the daemon is started again. Otherwise a
        // quick restart could pass without the disconnection having been noticed.
        QTRY_COMPARE_WITH_TIMEOUT(publisher.Status(), DnssdPublisherStatus::Registering,
                                  DNSSD_TIMEOUT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(CurrentDnssdProblem(), WAITING_FOR_DAEMON, DNSSD_TIMEOUT_MS);
        // Cleared while the daemon is away, so the next report has to come through the new
        // connection.
        recorder.Clear();
        QVERIFY(daemons.StartAvahi());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.AddedCount() > 0, DNSSD_TIMEOUT_MS);
        QCOMPARE(CurrentDnssdProblem(), QString());
        QCOMPARE(recorder.FirstAdded().Properties.value(PROPERTIES[1]),
                 QVariant(QStringLiteral("Commentary 7")));
        QTRY_COMPARE_WITH_TIMEOUT(publisher.Status(), DnssdPublisherStatus::Established,
                                  DNSSD_TIMEOUT_MS);
        // An automatic choice stays with the daemon after an outage and does not change to the
        // embedded stack.
        QCOMPARE(watcher.ActiveBackend(), std::optional(DnssdBackend::Daemon));
    }
};

int main(int argc, char** argv) {
    // Before any thread exists: namespaces are per process here.
    EnterSandbox();
    // Created after the namespaces are in place, so threads started from here on belong to the
    // sandbox. A failed EnterSandbox does not end the program: qExec still runs and reports the
    // skip.
    QCoreApplication app(argc, argv);
    tst_AvahiDeviceWatcher test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AvahiDeviceWatcher.moc"
