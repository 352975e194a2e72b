#include "Services/ShowLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "Services/ShowLogFiles.h"
#include "Services/ShowLogLine.h"

namespace KelmControl::Services {

namespace {

using ShowLogFiles::Lock;

// Two processes stamp their entries from the same clock, but one may log a
// change a moment after another saw the status showing it.
constexpr qint64 AFTER_MS = 2000;

void Say(QString* problem, const QString& what) {
    if (problem)
        *problem = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

ShowLog::ShowLog(QString folder, ShowLogLimits limits)
    : m_folder(std::move(folder)), m_limits(limits) {}

bool ShowLog::Explains(const ChangeEntry& logged, const ChangeEntry& seen) {
    if (logged.UnitId != seen.UnitId || logged.Field != seen.Field || logged.After != seen.After) {
        return false;
    }
    const qint64 before = logged.Time.msecsTo(seen.Time);
    return before <= std::chrono::milliseconds(MATCH_WINDOW).count() && before >= -AFTER_MS;
}

bool ShowLog::Append(const ChangeEntry& entry, QString* problem) const {
    const Lock lock(m_folder, Lock::EMode::Exclusive);
    if (!lock.IsHeld()) {
        Say(problem, ShowLogFiles::LockPath(m_folder));
        return false;
    }
    return AppendLocked(ShowLogLine::Format(entry) + '\n', problem);
}

std::optional<ChangeEntry> ShowLog::AppendUnlessExplained(
    const ChangeEntry& seen, const std::function<std::optional<ChangeEntry>()>& lookup,
    QString* problem) const {
    const Lock lock(m_folder, Lock::EMode::Exclusive);
    if (!lock.IsHeld()) {
        Say(problem, ShowLogFiles::LockPath(m_folder));
        return std::nullopt;
    }
    if (auto explained = lookup()) return explained;
    AppendLocked(ShowLogLine::Format(seen) + '\n', problem);
    return std::nullopt;
}

bool ShowLog::AppendLocked(QByteArray line, QString* problem) const {
    const QString path = ShowLogFiles::Path(m_folder, 0);
    const QByteArray name = QFile::encodeName(path);
    constexpr int FLAGS = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    // Opened anew under the lock: after another process rotated, this is the
    // new file, never the one rotated away.
    int fd = ::open(name.constData(), FLAGS, 0600);
    if (fd < 0) {
        Say(problem, path);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0 &&
        info.st_size + line.size() > m_limits.FileBytes && m_limits.Files > 1) {
        ::close(fd);
        RotateLocked();
        fd = ::open(name.constData(), FLAGS, 0600);
        if (fd < 0) {
            Say(problem, path);
            return false;
        }
    } else if (info.st_size > 0) {
        // A torn last line (a full disk, an edit) is ended, so this one is whole.
        char last = '\n';
        if (::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') line.prepend('\n');
    }
    ssize_t written = 0;
    do {
        written = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    } while (written < 0 && errno == EINTR);
    bool complete = written == line.size();
    if (!complete) {
        if (written < 0) {
            Say(problem, path);
        } else {
            // A short write (the disk filled up): the torn line is ended so
            // the next one starts whole; readers skip the torn one.
            errno = ENOSPC;
            Say(problem, path);
            [[maybe_unused]] const ssize_t ended = ::write(fd, "\n", 1);
        }
    }
    ::close(fd);
    return complete;
}

void ShowLog::RotateLocked() const {
    const auto name = [this](int index) {
        return QFile::encodeName(ShowLogFiles::Path(m_folder, index));
    };
    ::unlink(name(m_limits.Files - 1).constData());
    for (int index = m_limits.Files - 2; index >= 0; --index) {
        ::rename(name(index).constData(), name(index + 1).constData());
    }
}

}  // namespace KelmControl::Services
