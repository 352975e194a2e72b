#pragma once

#include <QString>

namespace KelmControl::Services::ShowLogFiles {

// The show log's folder in the application's data folder ("<data>/log").
QString DefaultFolder();

// The files of the log, newest first: 0 is "changes.jsonl", n is
// "changes.n.jsonl".
QString Path(const QString& folder, int index);

// Appends and rotations hold this file's lock exclusively, readers that open
// the files hold it shared: it is never rotated, so every process of the
// user locks the same file.
QString LockPath(const QString& folder);

// A lock on the log's folder, between processes (flock) and, for one
// process, its threads: each lock opens the file anew, and flock locks are
// per open file. Not held when the folder cannot be made (exclusive), does
// not exist (shared) or the file cannot be opened.
class Lock {
public:
    enum class EMode { Shared, Exclusive };
    Lock(const QString& folder, EMode mode);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace KelmControl::Services::ShowLogFiles
