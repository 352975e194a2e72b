#include "Services/ShowLogReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

#include "Services/ShowLogFiles.h"
#include "Services/ShowLogLine.h"

namespace KelmControl::Services {

namespace {

// Results may be known this long after the change was sent (the resends
// and their wait), so lines may be this much out of the order of their times.
constexpr qint64 ORDER_MARGIN_MS = 30'000;
constexpr qint64 CHUNK = 16 * 1024;
// Rotated files beyond this index are not looked for.
constexpr int MAX_FILES = 100;

int OpenForReading(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    return ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

qint64 ReadSome(int fd, char* data, qint64 size) {
    for (;;) {
        const ssize_t got = ::read(fd, data, static_cast<size_t>(size));
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

qint64 ReadAt(int fd, char* data, qint64 size, qint64 offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, data, static_cast<size_t>(size), offset);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

// Reads one file back from its end into `found`; false when `since` (less
// the margin) was passed or the budget spent, so older files are not needed.
bool ReadBack(const QString& path, const QDateTime& since, qint64& budget,
              QList<ChangeEntry>& found) {
    const int fd = OpenForReading(path);
    if (fd < 0) return true;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return true;
    }
    const QDateTime stop = since.addMSecs(-ORDER_MARGIN_MS);
    qint64 position = info.st_size;
    QByteArray carry;  // the start of a line whose beginning is further back
    bool passed = false;
    while (position > 0 && budget > 0 && !passed) {
        const qint64 size = std::min({CHUNK, position, budget});
        position -= size;
        budget -= size;
        QByteArray chunk(size, Qt::Uninitialized);
        if (ReadAt(fd, chunk.data(), size, position) != size) break;
        chunk += carry;
        qsizetype end = chunk.size();
        for (;;) {
            const qsizetype newline = end > 0 ? chunk.lastIndexOf('\n', end - 1) : -1;
            if (newline < 0 && position > 0) break;  // the rest waits for the chunk before
            const qsizetype begin = newline + 1;
            if (end > begin) {
                if (auto entry =
                        ShowLogLine::Parse(QByteArrayView(chunk).sliced(begin, end - begin))) {
                    if (entry->Time < stop) passed = true;
                    if (entry->Time >= since) found.push_back(std::move(*entry));
                }
            }
            if (newline < 0) break;
            end = newline;
        }
        carry = chunk.left(end);
    }
    ::close(fd);
    return !passed && budget > 0;
}

}  // namespace

QList<ChangeEntry> ShowLogReader::ReadRecent(const QString& folder, const QDateTime& since,
                                             qint64 maxBytes) {
    QList<ChangeEntry> found;
    qint64 budget = maxBytes;
    if (ReadBack(ShowLogFiles::Path(folder, 0), since, budget, found)) {
        ReadBack(ShowLogFiles::Path(folder, 1), since, budget, found);
    }
    return found;
}

QList<ChangeEntry> ShowLogReader::TakeLines(QByteArray& bytes) {
    QList<ChangeEntry> entries;
    qsizetype begin = 0;
    for (;;) {
        const qsizetype newline = bytes.indexOf('\n', begin);
        if (newline < 0) break;
        if (newline > begin) {
            if (auto entry =
                    ShowLogLine::Parse(QByteArrayView(bytes).sliced(begin, newline - begin))) {
                entries.push_back(std::move(*entry));
            }
        }
        begin = newline + 1;
    }
    bytes.remove(0, begin);
    return entries;
}

ShowLogFollower::ShowLogFollower(QString folder, EStart start) : m_folder(std::move(folder)) {
    // No rotation while the files are opened: the set is consistent.
    const ShowLogFiles::Lock lock(m_folder, ShowLogFiles::Lock::EMode::Shared);
    if (start == EStart::Beginning) {
        int last = 0;
        while (last + 1 < MAX_FILES && QFile::exists(ShowLogFiles::Path(m_folder, last + 1)))
            ++last;
        for (int index = last; index >= 1; --index) {
            const int fd = OpenForReading(ShowLogFiles::Path(m_folder, index));
            if (fd >= 0) m_files.push_back({fd, false});
        }
    }
    OpenCurrent(start == EStart::End);
}

ShowLogFollower::~ShowLogFollower() {
    for (const auto& file : m_files) ::close(file.Fd);
}

void ShowLogFollower::OpenCurrent(bool atEnd) {
    const int fd = OpenForReading(ShowLogFiles::Path(m_folder, 0));
    if (fd < 0) return;
    if (atEnd) ::lseek(fd, 0, SEEK_END);
    m_files.push_back({fd, true});
}

bool ShowLogFollower::CurrentWasRotated() const {
    struct stat open {};
    struct stat atPath {};
    if (::fstat(m_files.back().Fd, &open) != 0) return true;
    const QByteArray name = QFile::encodeName(ShowLogFiles::Path(m_folder, 0));
    if (::stat(name.constData(), &atPath) != 0) return false;  // not made again yet
    return open.st_ino != atPath.st_ino || open.st_dev != atPath.st_dev;
}

QList<ChangeEntry> ShowLogFollower::ReadNew(qint64 maxBytes) {
    QList<ChangeEntry> entries;
    m_hasMore = false;
    qint64 budget = maxBytes;
    if (m_files.empty() || !m_files.back().Current) OpenCurrent(false);
    char buffer[CHUNK];
    while (!m_files.empty()) {
        if (budget <= 0) {
            m_hasMore = true;
            break;
        }
        OpenFile& file = m_files.front();
        // Whether the current file was rotated is asked before reading it to
        // its end: what was appended to it before the rotation is then read.
        const bool rotated = file.Current && CurrentWasRotated();
        qint64 got = 0;
        while (budget > 0 && (got = ReadSome(file.Fd, buffer, CHUNK)) > 0) {
            budget -= got;
            m_partial.append(buffer, got);
            entries += ShowLogReader::TakeLines(m_partial);
        }
        if (got > 0) {  // stopped by the budget
            m_hasMore = true;
            break;
        }
        if (file.Current && !rotated) break;
        // A file nothing is appended to any more: a torn last line is dropped.
        m_partial.clear();
        ::close(file.Fd);
        const bool wasCurrent = file.Current;
        m_files.pop_front();
        if (wasCurrent) OpenCurrent(false);
    }
    return entries;
}

}  // namespace KelmControl::Services
