#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>

#include "Services/ShowLog.h"
#include "Services/ShowLogFiles.h"
#include "Services/ShowLogLine.h"
#include "Services/ShowLogReader.h"
#include "Services/ShowLogRecorder.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using EKind = ChangeSource::EKind;

Q_DECLARE_METATYPE(KelmControl::Services::ChangeEntry)

namespace {

const QDateTime T0 =
    QDateTime::fromString(QStringLiteral("2027-01-01T14:03:12.000+01:00"), Qt::ISODateWithMs);

ChangeEntry Entry(QString unit, QString field, QString after, QDateTime time,
                  EKind kind = EKind::Kelmctl) {
    ChangeEntry entry;
    entry.Time = std::move(time);
    entry.UnitId = std::move(unit);
    entry.UnitName = QStringLiteral("Studio 1");
    entry.Field = std::move(field);
    entry.Before = QStringLiteral("before");
    entry.After = std::move(after);
    entry.Source.Kind = kind;
    return entry;
}

// The n-th entry of one writer: its tag in the name, its number in the value.
ChangeEntry Numbered(const QString& tag, int n) {
    ChangeEntry entry = Entry(QStringLiteral("10.0.0.5:41161"), QStringLiteral("gain-db"),
                              QString::number(n), T0.addMSecs(n));
    entry.UnitName = tag;
    // Lines of different lengths, so a torn or merged one cannot look whole.
    entry.Before = QString(n % 37, u'x');
    return entry;
}

QList<QByteArray> RawLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = file.readAll();
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) bytes += "<torn>";
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    return lines;
}

int ChildAppend(const QString& folder, const QString& tag, int count, qint64 fileBytes) {
    const ShowLog log(folder, ShowLogLimits{fileBytes, 1000});
    // Both writers start together when the test says so.
    char go = 0;
    if (std::fread(&go, 1, 1, stdin) != 1) return 3;
    for (int n = 0; n < count; ++n) {
        if (!log.Append(Numbered(tag, n))) return 4;
    }
    return 0;
}

// The window's road of a change it sent: the feed raises it, the recorder
// logs it. Says so, then waits to be killed.
int ChildRecordAndWait(const QString& folder) {
    Platform::Event<ChangeEntry> feed;
    ShowLogRecorder recorder{ShowLog(folder)};
    recorder.Follow(feed);
    ChangeEntry change = Entry(QStringLiteral("10.0.0.5:41161"), QStringLiteral("input"),
                               QStringLiteral("mic"), QDateTime::currentDateTime(), EKind::Osc);
    change.Source.Detail = QStringLiteral("10.0.0.9:9000");
    feed.Raise(nullptr, change);
    std::fputs("raised\n", stdout);
    std::fflush(stdout);
    for (;;) QThread::sleep(60);
}

}  // namespace

class tst_ShowLog : public QObject {
    Q_OBJECT

private slots:
    void appendedEntriesAreLinesOfTheLog() {
        QTemporaryDir dir;
        const ShowLog log(dir.path() + QStringLiteral("/log"));
        const ChangeEntry first = Entry("a:1", "input", "mic", T0);
        const ChangeEntry second = Entry("a:1", "input", "line", T0.addSecs(1), EKind::Osc);
        QVERIFY(log.Append(first));
        QVERIFY(log.Append(second));
        const auto lines = RawLines(ShowLogFiles::Path(log.Folder(), 0));
        QCOMPARE(lines,
                 (QList<QByteArray>{ShowLogLine::Format(first), ShowLogLine::Format(second)}));
        QCOMPARE(QFile::permissions(ShowLogFiles::Path(log.Folder(), 0)) & 0x0077, 0);
    }

    void unwritableFolderIsReported() {
        QTemporaryDir dir;
        QFile blocker(dir.path() + QStringLiteral("/log"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
        blocker.close();
        const ShowLog log(blocker.fileName());
        QString problem;
        QVERIFY(!log.Append(Entry("a:1", "input", "mic", T0), &problem));
        QVERIFY(problem.contains(blocker.fileName()));
    }

    // Five files of the size at most; the oldest go, the newest are whole and in order.
    void rotationKeepsTheNewestFilesWhole() {
        QTemporaryDir dir;
        const qint64 fileBytes = 2000;
        const ShowLog log(dir.path(), ShowLogLimits{fileBytes, 5});
        constexpr int COUNT = 300;
        for (int n = 0; n < COUNT; ++n) QVERIFY(log.Append(Numbered("w", n)));

        QVERIFY(!QFile::exists(ShowLogFiles::Path(dir.path(), 5)));
        QList<int> numbers;
        for (int index = 4; index >= 0; --index) {
            const QString path = ShowLogFiles::Path(dir.path(), index);
            QVERIFY2(QFile::exists(path), qPrintable(path));
            QVERIFY(QFileInfo(path).size() <= fileBytes);
            for (const QByteArray& line : RawLines(path)) {
                const auto entry = ShowLogLine::Parse(line);
                QVERIFY2(entry, line.constData());
                numbers << entry->After.toInt();
            }
        }
        QVERIFY(numbers.size() < COUNT);
        QCOMPARE(numbers.last(), COUNT - 1);
        for (qsizetype i = 1; i < numbers.size(); ++i) QCOMPARE(numbers[i], numbers[i - 1] + 1);
        // What remains fills the files: only whole files went.
        QVERIFY(QFileInfo(ShowLogFiles::Path(dir.path(), 4)).size() > fileBytes / 2);
    }

    // Two real processes append at once, rotating the files under each other:
    // every line is whole, none is lost or written twice, each writer's in order.
    void twoProcessesAppendingAtOnceLeaveWholeLines() {
        QTemporaryDir dir;
        constexpr int COUNT = 1500;
        const qint64 fileBytes = 16 * 1024;
        QList<QProcess*> writers;
        for (const char* tag : {"first", "second"}) {
            auto* writer = new QProcess(this);
            writer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            writer->start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--child-append"), dir.path(), QLatin1String(tag),
                           QString::number(COUNT), QString::number(fileBytes)});
            QVERIFY(writer->waitForStarted());
            writers << writer;
        }
        for (QProcess* writer : writers) writer->write("g");
        for (QProcess* writer : writers) {
            writer->closeWriteChannel();
            QVERIFY(writer->waitForFinished(120000));
            QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
            QCOMPARE(writer->exitCode(), 0);
        }

        QHash<QString, int> next{{QStringLiteral("first"), 0}, {QStringLiteral("second"), 0}};
        int files = 0;
        for (int index = 999; index >= 0; --index) {
            const QString path = ShowLogFiles::Path(dir.path(), index);
            if (!QFile::exists(path)) continue;
            ++files;
            QVERIFY(QFileInfo(path).size() <= fileBytes);
            for (const QByteArray& line : RawLines(path)) {
                const auto entry = ShowLogLine::Parse(line);
                QVERIFY2(entry, line.constData());
                QVERIFY(next.contains(entry->UnitName));
                QCOMPARE(entry->After.toInt(), next[entry->UnitName]);
                QCOMPARE(entry->Before, QString(entry->After.toInt() % 37, u'x'));
                ++next[entry->UnitName];
            }
        }
        QCOMPARE(next.value(QStringLiteral("first")), COUNT);
        QCOMPARE(next.value(QStringLiteral("second")), COUNT);
        QVERIFY(files > 10);  // the writers rotated under each other
    }

    // The window is killed right after a change: the entry is there afterwards.
    void theEntrySurvivesKillNine() {
        QTemporaryDir dir;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child-record-and-wait"), dir.path()});
        QVERIFY(child.waitForStarted());
        while (!child.canReadLine()) QVERIFY(child.waitForReadyRead(60000));
        QCOMPARE(child.readLine(), QByteArray("raised\n"));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const auto lines = RawLines(ShowLogFiles::Path(dir.path(), 0));
        QCOMPARE(lines.size(), 1);
        const auto logged = ShowLogLine::Parse(lines[0]);
        QVERIFY(logged);
        QCOMPARE(logged->Source.Kind, EKind::Osc);
        QCOMPARE(logged->Source.Detail, QStringLiteral("10.0.0.9:9000"));
        QCOMPARE(logged->After, QStringLiteral("mic"));
    }

    void explainsTheSameChangeWithinTheWindow_data() {
        QTest::addColumn<ChangeEntry>("logged");
        QTest::addColumn<bool>("explains");
        const QString unit = QStringLiteral("10.0.0.5:41161");
        QTest::newRow("same, 1 s before") << Entry(unit, "input", "mic", T0.addSecs(-1)) << true;
        QTest::newRow("same, at the window's edge")
            << Entry(unit, "input", "mic", T0.addSecs(-10)) << true;
        QTest::newRow("same, too long before")
            << Entry(unit, "input", "mic", T0.addMSecs(-10001)) << false;
        QTest::newRow("same, a moment after")
            << Entry(unit, "input", "mic", T0.addMSecs(500)) << true;
        QTest::newRow("same, long after") << Entry(unit, "input", "mic", T0.addSecs(5)) << false;
        QTest::newRow("other value") << Entry(unit, "input", "line", T0) << false;
        QTest::newRow("other field") << Entry(unit, "program-mode", "mic", T0) << false;
        QTest::newRow("other unit") << Entry("10.0.0.6:41161", "input", "mic", T0) << false;
        QTest::newRow("another's elsewhere")
            << Entry(unit, "input", "mic", T0.addMSecs(-30), EKind::Elsewhere) << true;
    }

    void explainsTheSameChangeWithinTheWindow() {
        QFETCH(ChangeEntry, logged);
        QFETCH(bool, explains);
        const ChangeEntry seen = Entry("10.0.0.5:41161", "input", "mic", T0, EKind::Elsewhere);
        QCOMPARE(ShowLog::Explains(logged, seen), explains);
    }

    // Under the lock the lookup and the append are one step: of two that
    // saw the same change, the second finds the first's entry.
    void aChangeSeenTwiceIsLoggedOnce() {
        QTemporaryDir dir;
        const ShowLog first(dir.path());
        const ShowLog second(dir.path());
        const ChangeEntry seen = Entry("10.0.0.5:41161", "input", "mic", T0, EKind::Elsewhere);
        const auto lookup = [&]() -> std::optional<ChangeEntry> {
            for (const QByteArray& line : RawLines(ShowLogFiles::Path(dir.path(), 0))) {
                auto entry = ShowLogLine::Parse(line);
                if (entry && ShowLog::Explains(*entry, seen)) return entry;
            }
            return std::nullopt;
        };
        QVERIFY(!first.AppendUnlessExplained(seen, lookup));
        const auto found = second.AppendUnlessExplained(seen, lookup);
        QVERIFY(found);
        QCOMPARE(found->Source.Kind, EKind::Elsewhere);
        QCOMPARE(RawLines(ShowLogFiles::Path(dir.path(), 0)).size(), 1);
    }

    // A torn last line (a full disk, an edit) does not swallow the next one.
    void theNextLineStartsWholeAfterATornOne() {
        QTemporaryDir dir;
        const ShowLog log(dir.path());
        QVERIFY(log.Append(Entry("10.0.0.5:41161", "input", "mic", T0)));
        {
            QFile file(ShowLogFiles::Path(dir.path(), 0));
            QVERIFY(file.open(QIODevice::Append));
            file.write("{\"time\":\"2027-01-01T14:0");
        }
        const ChangeEntry next = Entry("10.0.0.6:41161", "input", "line", T0);
        QVERIFY(log.Append(next));
        const auto lines = RawLines(ShowLogFiles::Path(dir.path(), 0));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.last(), ShowLogLine::Format(next));
    }
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--child-record-and-wait")) {
        return ChildRecordAndWait(arguments[2]);
    }
    if (arguments.size() == 6 && arguments[1] == QLatin1String("--child-append")) {
        return ChildAppend(arguments[2], arguments[3], arguments[4].toInt(),
                           arguments[5].toLongLong());
    }
    tst_ShowLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ShowLog.moc"
