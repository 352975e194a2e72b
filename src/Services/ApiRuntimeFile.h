#pragma once

#include <QByteArray>
#include <QString>
#include <variant>

namespace KelmControl::Services {

// What a running instance that serves the API leaves for kelmctl on this
// machine: its port, its process and a token of its own that is good for
// this run only. The file is the only place that token is kept.
struct ApiRuntimeFile {
    int Port = 0;
    qint64 Pid = 0;
    QByteArray Token;

    friend bool operator==(const ApiRuntimeFile&, const ApiRuntimeFile&) = default;

    // In the user's runtime folder (XDG_RUNTIME_DIR); "" when it has none.
    static QString DefaultPath();

    // Atomically (a reader sees the old file or the whole new one), mode 0600.
    // The reason when it cannot be written, "" otherwise.
    static QString Write(const QString& path, const ApiRuntimeFile& file);
    // Removes the file if it is still this one: another instance may have
    // written its own since.
    static void RemoveIfOurs(const QString& path, const ApiRuntimeFile& file);

    // Why a file is not taken: none there, not to be trusted, or left by a
    // run that is gone. Said under --verbose.
    struct Refusal {
        enum class EKind { Absent, Untrusted, Malformed, Stale };
        EKind Kind = EKind::Absent;
        QString Reason;
    };
    // The file if it may be trusted: owned by this user, mode 0600, a
    // regular file, in a folder that only the user can write to; and its
    // process still there.
    static std::variant<ApiRuntimeFile, Refusal> Read(const QString& path);
};

}  // namespace KelmControl::Services
