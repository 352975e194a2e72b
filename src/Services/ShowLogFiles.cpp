#include "Services/ShowLogFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>
#include <cerrno>

namespace KelmControl::Services::ShowLogFiles {

QString DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/log");
}

QString Path(const QString& folder, int index) {
    if (index == 0) return folder + QStringLiteral("/changes.jsonl");
    return folder + QStringLiteral("/changes.%1.jsonl").arg(index);
}

QString LockPath(const QString& folder) { return folder + QStringLiteral("/changes.lock"); }

Lock::Lock(const QString& folder, EMode mode) {
    // Reading makes nothing: a log that does not exist has no files to lock.
    if (mode == EMode::Shared ? !QDir(folder).exists() : !QDir().mkpath(folder)) return;
    const QByteArray path = QFile::encodeName(LockPath(folder));
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) return;
    const int operation = mode == EMode::Shared ? LOCK_SH : LOCK_EX;
    int status = 0;
    do {
        status = ::flock(m_fd, operation);
    } while (status != 0 && errno == EINTR);
    if (status != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

Lock::~Lock() {
    // Closing the only descriptor of the open file releases its lock.
    if (m_fd >= 0) ::close(m_fd);
}

}  // namespace KelmControl::Services::ShowLogFiles
