#include "E2eLab.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

extern char** environ;

namespace KelmControl::Tests::E2eLab {
namespace {

constexpr int SKIPPED = 77;
// Limits a single RunLab call; a whole session started by Spawn has no time limit.
constexpr int LAB_COMMAND_TIMEOUT_MS = 15000;

// An unset variable and an empty one both give an empty string.
QString Env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

QString LabScript() {
    const QString fromLab = Env("KELM_LAB_SCRIPT");
    if (!fromLab.isEmpty()) return fromLab;
    return Env("KELM_SOURCE_DIR") + QStringLiteral("/tests/EndToEnd/lab/lab.sh");
}

// Why no lab can be made here, or empty.
QString Obstacle() {
    if (::geteuid() != 0) return QStringLiteral("the network lab needs root");
    // Checked before the paths below, which are built from these two variables.
    if (Env("KELM_SOURCE_DIR").isEmpty() || Env("KELM_BINARY_DIR").isEmpty()) {
        return QStringLiteral(
            "KELM_SOURCE_DIR and KELM_BINARY_DIR are not set (run through CTest)");
    }
    if (!QFileInfo(LabScript()).isFile()) return QStringLiteral("no lab script at ") + LabScript();
    if (!QFileInfo(SimulatorPath()).isExecutable()) {
        return QStringLiteral("no simulator at ") + SimulatorPath();
    }
    QProcess ip;
    ip.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
    // This also covers a missing `ip` program: the start fails and waitForFinished returns false.
    if (!ip.waitForFinished(5000) || ip.exitStatus() != QProcess::NormalExit ||
        ip.exitCode() != 0) {
        return QStringLiteral("`ip netns` is not available");
    }
    // Root in a container may still be denied namespaces; try one.
    const QString probe = QStringLiteral("kelmprobe%1").arg(::getpid());
    // Merged so that readAll() below also returns what `ip` wrote to standard error, which becomes
    // the reason shown.
    ip.setProcessChannelMode(QProcess::MergedChannels);
    ip.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), probe});
    const bool created =
        ip.waitForFinished(5000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
    const QString refusal = QString::fromLocal8Bit(ip.readAll()).trimmed();
    if (!created) return QStringLiteral("cannot create a network namespace: ") + refusal;
    ip.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), probe});
    // Wait for the delete, because the QProcess destructor kills a process that is still running.
    ip.waitForFinished(5000);
    return {};
}

// Runs a command with this process's environment and standard streams and waits for it. The result
// follows the shell's convention: the exit status, or 128 plus the signal number, so a child ended
// by SIGKILL (9) gives 137. A command that cannot be started gives 1.
int Spawn(const std::vector<QByteArray>& command) {
    std::vector<char*> argv;
    // The pointers lead into `command`, which must stay unchanged until the spawn returns.
    for (const QByteArray& arg : command) argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal handler can interrupt the wait; giving up then would lose the child's status.
        if (errno != EINTR) return 1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

QString Prefix() { return Env("KELM_LAB_PREFIX"); }

// A timeout, a crash and a failed start all give false. Standard error is passed through, so the
// script's own messages show up in the test output.
bool RunLab(const QStringList& arguments) {
    QProcess lab;
    lab.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lab.start(LabScript(), arguments);
    return lab.waitForFinished(LAB_COMMAND_TIMEOUT_MS) &&
           lab.exitStatus() == QProcess::NormalExit && lab.exitCode() == 0;
}

int Main(int argc, char* argv[], const std::function<int(int, char*[])>& body) {
    if (!Env("KELM_LAB_PREFIX").isEmpty()) return body(argc, argv);
    const QString obstacle = Obstacle();
    if (!obstacle.isEmpty()) {
        qputenv("KELM_E2E_SKIP", obstacle.toLocal8Bit());
        const int status = body(argc, argv);
        return status == 0 ? SKIPPED : status;
    }
    // The tests start simulators with QProcess, whose vfork-style clone the
    // thread sanitizer takes for a fork of a multi-threaded process; threads
    // started after it are harmless here. Other builds ignore the variable.
    qputenv("TSAN_OPTIONS", qgetenv("TSAN_OPTIONS") + " die_after_fork=0");
    // Labs run side by side: each run's programs (kelmctl, the application)
    // keep their settings, presets and caches in a home of its own, never in
    // the machine user's.
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, home.filePath(QString::fromLatin1(name)).toLocal8Bit());
    // The runtime folder too (private, as the session's is): the file an
    // instance leaves for kelmctl there is the run's own.
    const QString runtime = home.filePath(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return 1;
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    int result = 0;
    for (const char* backend : {"daemon", "embedded"}) {
        std::printf("=== DNS-SD back end: %s\n", backend);
        std::fflush(stdout);
        std::vector<QByteArray> command{"bash", LabScript().toLocal8Bit(), "session", "--hosts",
                                        QByteArray::number(HOSTS)};
        if (std::string_view(backend) == "daemon") command.emplace_back("--daemons");
        command.insert(
            command.end(),
            {"--in", QByteArray::number(APP_HOST), "--", "env",
             QByteArray("KELM_E2E_BACKEND=") + backend,
             QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath().toLocal8Bit()});
        for (int i = 1; i < argc; ++i) command.emplace_back(argv[i]);
        const int status = Spawn(command);
        if (status != 0 && result == 0) result = status;
    }
    return result;
}

QString SkipReason() { return Env("KELM_E2E_SKIP"); }

// A skipped run has no back end set by Main and reads as "daemon".
QString Backend() {
    const QString backend = Env("KELM_E2E_BACKEND");
    return backend.isEmpty() ? QStringLiteral("daemon") : backend;
}

bool BackendIsDaemon() { return Backend() == QLatin1String("daemon"); }

// Hosts 1 to 3 get .11 to .13, below the extra addresses, which start at .100 for n = 0, so the
// two ranges do not meet.
QString HostAddress(int host) { return QStringLiteral("10.77.0.%1").arg(10 + host); }
QString ExtraAddress(int n) { return QStringLiteral("10.77.0.%1").arg(100 + n); }

// The /24 puts the new address in the same subnet as the host addresses.
bool AddAddress(int host, const QString& address) {
    return RunLab(ExecArguments(
        host, {QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"),
               address + QStringLiteral("/24"), QStringLiteral("dev"), QStringLiteral("eth0")}));
}

bool StartDaemon(int host) {
    return RunLab({QStringLiteral("daemon"), Env("KELM_LAB_PREFIX"), QString::number(host),
                   QStringLiteral("start")});
}

bool StopDaemon(int host) {
    return RunLab({QStringLiteral("daemon"), Env("KELM_LAB_PREFIX"), QString::number(host),
                   QStringLiteral("stop")});
}

QString ExecProgram() { return LabScript(); }

// For host 2 and {"ip", "addr"} this gives exec, the lab's prefix, 2, ip, addr. It needs
// KELM_LAB_PREFIX, so it is of use only inside a lab.
QStringList ExecArguments(int host, const QStringList& command) {
    return QStringList{QStringLiteral("exec"), Env("KELM_LAB_PREFIX"), QString::number(host)} +
           command;
}

QString SimulatorPath() {
    return Env("KELM_BINARY_DIR") + QStringLiteral("/tools/kelm-sim/kelm-sim");
}

}  // namespace KelmControl::Tests::E2eLab
