#include "Services/ApiRuntimeFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

namespace KelmControl::Services {

namespace {

constexpr qint64 MAX_SIZE = 4096;

QString SystemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

ApiRuntimeFile::Refusal Refused(ApiRuntimeFile::Refusal::EKind kind, const QString& reason) {
    return {kind, reason};
}

// Whether the process is there (a process of another user counts: it exists).
bool ProcessExists(qint64 pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Only its owner may write to the folder, and the owner is this user:
// nobody else can put a file of their own in its place.
QString FolderProblem(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0) return SystemError();
    if (info.st_uid != ::geteuid()) return QStringLiteral("its folder belongs to another user");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return QStringLiteral("its folder can be written by other users");
    }
    return {};
}

}  // namespace

QString ApiRuntimeFile::DefaultPath() {
    // None when there is no private runtime folder: never one beside the root.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/kelmcontrol-api.json");
}

QString ApiRuntimeFile::Write(const QString& path, const ApiRuntimeFile& file) {
    if (path.isEmpty()) return QStringLiteral("no runtime folder");
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("port"), file.Port},
                                                      {QStringLiteral("pid"), file.Pid},
                                                      {QStringLiteral("token"),
                                                       QString::fromLatin1(file.Token)}})
                                .toJson(QJsonDocument::Compact);
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    // mkstemp makes it 0600 whatever the umask; renamed over the old one.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return SystemError();
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    qint64 done = 0;
    while (written && done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, static_cast<size_t>(text.size() - done));
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += n;
    }
    written = written && ::fsync(fd) == 0;
    QString problem = written ? QString() : SystemError();
    ::close(fd);
    if (written && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        problem = SystemError();
        written = false;
    }
    if (!written) ::unlink(temporary.constData());
    return problem;
}

void ApiRuntimeFile::RemoveIfOurs(const QString& path, const ApiRuntimeFile& file) {
    const auto read = Read(path);
    if (const auto* found = std::get_if<ApiRuntimeFile>(&read); found && *found == file) {
        QFile::remove(path);
    }
}

std::variant<ApiRuntimeFile, ApiRuntimeFile::Refusal> ApiRuntimeFile::Read(const QString& path) {
    using EKind = Refusal::EKind;
    // Not followed: a link could name any file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return Refused(EKind::Absent, QStringLiteral("no instance serves the API"));
        return Refused(EKind::Untrusted, SystemError());
    }
    struct stat info {};
    QString problem;
    if (::fstat(fd, &info) != 0) {
        problem = SystemError();
    } else if (!S_ISREG(info.st_mode)) {
        problem = QStringLiteral("it is not a regular file");
    } else if (info.st_uid != ::geteuid()) {
        problem = QStringLiteral("it belongs to another user");
    } else if ((info.st_mode & 07777) != (S_IRUSR | S_IWUSR)) {
        problem = QStringLiteral("its mode is %1, not 0600")
                      .arg(QString::number(info.st_mode & 07777, 8));
    } else if (info.st_size > MAX_SIZE) {
        problem = QStringLiteral("it is too large");
    } else {
        problem = FolderProblem(path);
    }
    QByteArray text;
    if (problem.isEmpty()) {
        text.resize(static_cast<qsizetype>(info.st_size));
        qint64 done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, static_cast<size_t>(text.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        text.truncate(done);
    }
    ::close(fd);
    if (!problem.isEmpty()) return Refused(EKind::Untrusted, problem);
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    ApiRuntimeFile file;
    file.Port = object.value(QStringLiteral("port")).toInt(0);
    file.Pid = object.value(QStringLiteral("pid")).toInteger(0);
    file.Token = object.value(QStringLiteral("token")).toString().toLatin1();
    if (file.Port <= 0 || file.Port > 65535 || file.Pid <= 0 || file.Token.isEmpty()) {
        return Refused(EKind::Malformed, QStringLiteral("it does not hold a port, a process and a token"));
    }
    if (!ProcessExists(file.Pid)) {
        return Refused(EKind::Stale,
                       QStringLiteral("process %1, which wrote it, is gone").arg(file.Pid));
    }
    return file;
}

}  // namespace KelmControl::Services
