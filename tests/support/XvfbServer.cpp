#include "XvfbServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <cerrno>

namespace KelmControl::Testing {

XvfbServer::~XvfbServer() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
}

QString XvfbServer::Start() {
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(tool);
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return QStringLiteral("no pipe for Xvfb");
    const pid_t pid = ::fork();
    if (pid < 0) return QStringLiteral("cannot start Xvfb");
    if (pid == 0) {
        // The write end stays open across exec for the server to name its display.
        ::fcntl(pipeFds[1], F_SETFD, 0);
        const std::string fd = std::to_string(pipeFds[1]);
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) ::dup2(devNull, STDERR_FILENO);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                 "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    m_pid = pid;
    ::close(pipeFds[1]);
    QByteArray number;
    char c = 0;
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], &c, 1)) > 0 || (got < 0 && errno == EINTR)) {
        if (got <= 0) continue;
        if (c == '\n') break;
        number.append(c);
    }
    ::close(pipeFds[0]);
    if (number.isEmpty()) return QStringLiteral("Xvfb did not start");
    m_display = QStringLiteral(":") + QString::fromLatin1(number);
    qputenv("DISPLAY", m_display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return {};
}

bool XvfbServer::Xdo(const QStringList& arguments) {
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"), arguments);
    return xdo.waitForFinished(10000) && xdo.exitStatus() == QProcess::NormalExit &&
           xdo.exitCode() == 0;
}

bool XvfbServer::MoveTo(QPoint global) {
    return Xdo(
        {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

bool XvfbServer::PressAt(QPoint global) {
    return MoveTo(global) && Xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
}

bool XvfbServer::Release() { return Xdo({QStringLiteral("mouseup"), QStringLiteral("1")}); }

bool XvfbServer::ClickAt(QPoint global) {
    return MoveTo(global) && Xdo({QStringLiteral("click"), QStringLiteral("1")});
}

bool XvfbServer::Keys(const QStringList& keys) {
    return Xdo(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} +
               keys);
}

bool XvfbServer::Type(const QString& text) {
    return Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

}  // namespace KelmControl::Testing
