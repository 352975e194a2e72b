// The file a running instance leaves for kelmctl: written whole and private
// whatever the umask, taken only from a private folder and while its process
// lives, and removed by its own instance only.

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "Services/ApiRuntimeFile.h"

using namespace KelmControl::Services;

namespace {

using EKind = ApiRuntimeFile::Refusal::EKind;

ApiRuntimeFile Ours() {
    return ApiRuntimeFile{8611, QCoreApplication::applicationPid(), "secret-of-this-run"};
}

mode_t ModeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// The refusal's kind, or -1 when the file is taken.
int RefusalOf(const QString& path) {
    const auto read = ApiRuntimeFile::Read(path);
    const auto* refusal = std::get_if<ApiRuntimeFile::Refusal>(&read);
    return refusal ? static_cast<int>(refusal->Kind) : -1;
}

// A pid that was a process a moment ago and is none now.
qint64 GonePid() {
    QProcess process;
    process.start(QStringLiteral("true"), {});
    if (!process.waitForStarted()) return 0;
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

}  // namespace

class tst_ApiRuntimeFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;  // 0700, like a runtime folder
    QString Path() const { return m_dir.filePath(QStringLiteral("kelmcontrol-api.json")); }

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        QFile::remove(Path());
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner));
    }

    // A umask that would let everybody read gives a private file all the same.
    void writtenPrivateWhateverTheUmask() {
        const mode_t old = ::umask(0);
        const QString problem = ApiRuntimeFile::Write(Path(), Ours());
        ::umask(old);
        QCOMPARE(problem, QString());
        QCOMPARE(ModeOf(Path()), mode_t(0600));
        const auto read = ApiRuntimeFile::Read(Path());
        QVERIFY(std::holds_alternative<ApiRuntimeFile>(read));
        QCOMPARE(std::get<ApiRuntimeFile>(read), Ours());
    }

    // A reader that opened the old file reads it whole; the path gives the
    // new one whole; no half-written file is left beside it.
    void replacedAtomically() {
        ApiRuntimeFile first = Ours();
        first.Port = 1111;
        QCOMPARE(ApiRuntimeFile::Write(Path(), first), QString());
        QFile old(Path());
        QVERIFY(old.open(QIODevice::ReadOnly));
        ApiRuntimeFile second = Ours();
        second.Port = 2222;
        second.Token = "another-secret";
        QCOMPARE(ApiRuntimeFile::Write(Path(), second), QString());
        QVERIFY(old.readAll().contains("\"port\":1111"));
        QCOMPARE(std::get<ApiRuntimeFile>(ApiRuntimeFile::Read(Path())), second);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("kelmcontrol-api.json")});
    }

    // Without a runtime folder there is no path, and nothing lands beside the root.
    void noPathNoFile() {
        QVERIFY(!ApiRuntimeFile::Write(QString(), Ours()).isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("/kelmcontrol-api.json")));
        QCOMPARE(RefusalOf(QString()), int(EKind::Absent));
    }

    void writeFailsIntoAFolderThatIsNotThere() {
        const QString path = m_dir.filePath(QStringLiteral("gone/kelmcontrol-api.json"));
        QVERIFY(!ApiRuntimeFile::Write(path, Ours()).isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void refused_data() {
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("kind");
        QTest::newRow("private") << 0600 << 0700 << -1;
        QTest::newRow("readable by the group") << 0640 << 0700 << int(EKind::Untrusted);
        QTest::newRow("readable by all") << 0644 << 0700 << int(EKind::Untrusted);
        QTest::newRow("read only") << 0400 << 0700 << int(EKind::Untrusted);
        QTest::newRow("executable") << 0700 << 0700 << int(EKind::Untrusted);
        QTest::newRow("folder writable by the group") << 0600 << 0770 << int(EKind::Untrusted);
        QTest::newRow("folder writable by all, sticky") << 0600 << 01777 << int(EKind::Untrusted);
        QTest::newRow("folder readable by all") << 0600 << 0755 << -1;
    }

    void refused() {
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(int, kind);
        QCOMPARE(ApiRuntimeFile::Write(Path(), Ours()), QString());
        QCOMPARE(::chmod(QFile::encodeName(Path()).constData(), static_cast<mode_t>(fileMode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), static_cast<mode_t>(folderMode)),
                 0);
        QCOMPARE(RefusalOf(Path()), kind);
    }

    // Someone else's file, even private, could name any port and token.
    void refusedWhenAnotherUserOwnsIt() {
        if (::geteuid() != 0) QSKIP("only root can give a file away");
        QCOMPARE(ApiRuntimeFile::Write(Path(), Ours()), QString());
        QCOMPARE(::chown(QFile::encodeName(Path()).constData(), 4321, 4321), 0);
        QCOMPARE(RefusalOf(Path()), int(EKind::Untrusted));
        QCOMPARE(::chown(QFile::encodeName(Path()).constData(), 0, 0), 0);
        QCOMPARE(::chown(QFile::encodeName(m_dir.path()).constData(), 4321, 4321), 0);
        QCOMPARE(RefusalOf(Path()), int(EKind::Untrusted));
        QCOMPARE(::chown(QFile::encodeName(m_dir.path()).constData(), 0, 0), 0);
    }

    // A link could point at any file the user can read.
    void refusedThroughALink() {
        const QString target = m_dir.filePath(QStringLiteral("elsewhere.json"));
        QCOMPARE(ApiRuntimeFile::Write(target, Ours()), QString());
        QVERIFY(QFile::link(target, Path()));
        QCOMPARE(RefusalOf(Path()), int(EKind::Untrusted));
    }

    void stale_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("kind");
        const QByteArray gone = QByteArray::number(GonePid());
        QTest::newRow("process gone")
            << QByteArray(R"({"pid":)" + gone + R"(,"port":8611,"token":"t"})") << int(EKind::Stale);
        QTest::newRow("no token") << QByteArray(R"({"pid":1,"port":8611})") << int(EKind::Malformed);
        QTest::newRow("port out of range")
            << QByteArray(R"({"pid":1,"port":70000,"token":"t"})") << int(EKind::Malformed);
        QTest::newRow("not JSON") << QByteArray("port=8611") << int(EKind::Malformed);
        QTest::newRow("empty") << QByteArray() << int(EKind::Malformed);
    }

    void stale() {
        QFETCH(QByteArray, text);
        QFETCH(int, kind);
        QFile file(Path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(RefusalOf(Path()), kind);
    }

    void absent() { QCOMPARE(RefusalOf(Path()), int(EKind::Absent)); }

    // At a clean stop an instance removes its own file, never the one
    // another instance wrote since.
    void removedByItsOwnInstanceOnly() {
        QCOMPARE(ApiRuntimeFile::Write(Path(), Ours()), QString());
        ApiRuntimeFile other = Ours();
        other.Token = "the other instance's";
        ApiRuntimeFile::RemoveIfOurs(Path(), other);
        QVERIFY(QFile::exists(Path()));
        ApiRuntimeFile::RemoveIfOurs(Path(), Ours());
        QVERIFY(!QFile::exists(Path()));
    }
};

QTEST_GUILESS_MAIN(tst_ApiRuntimeFile)
#include "tst_ApiRuntimeFile.moc"
