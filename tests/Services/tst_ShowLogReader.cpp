#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Services/ShowLog.h"
#include "Services/ShowLogFiles.h"
#include "Services/ShowLogReader.h"

using namespace KelmControl;
using namespace KelmControl::Services;

namespace {

const QDateTime T0 =
    QDateTime::fromString(QStringLiteral("2027-01-01T14:03:12.000+01:00"), Qt::ISODateWithMs);

ChangeEntry Numbered(int n, QDateTime time = {}) {
    ChangeEntry entry;
    entry.Time = time.isValid() ? time : T0.addMSecs(n);
    entry.UnitId = QStringLiteral("10.0.0.5:41161");
    entry.UnitName = QStringLiteral("Studio 1");
    entry.Field = QStringLiteral("gain-db");
    entry.Before = QString(n % 23, u'b');
    entry.After = QString::number(n);
    entry.Source.Kind = ChangeSource::EKind::Kelmctl;
    return entry;
}

QList<int> Numbers(const QList<ChangeEntry>& entries) {
    QList<int> numbers;
    for (const auto& entry : entries) numbers << entry.After.toInt();
    return numbers;
}

QList<int> Range(int from, int to) {
    QList<int> numbers;
    for (int n = from; n < to; ++n) numbers << n;
    return numbers;
}

void AppendRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

class tst_ShowLogReader : public QObject {
    Q_OBJECT

private slots:
    void followerFromTheBeginningReadsEveryFileInOrder() {
        QTemporaryDir dir;
        const ShowLog log(dir.path(), ShowLogLimits{1500, 10});
        for (int n = 0; n < 40; ++n) QVERIFY(log.Append(Numbered(n)));
        QVERIFY(QFile::exists(ShowLogFiles::Path(dir.path(), 2)));
        ShowLogFollower follower(dir.path(), ShowLogFollower::EStart::Beginning);
        QList<ChangeEntry> all;
        do {
            all += follower.ReadNew(500);  // a small budget: several calls
        } while (follower.HasMore());
        QCOMPARE(Numbers(all), Range(0, 40));
        QVERIFY(follower.ReadNew().isEmpty());
    }

    // What any process appends, across rotations, none lost or twice.
    void followerFromTheEndFollowsAcrossRotations() {
        QTemporaryDir dir;
        const ShowLog log(dir.path(), ShowLogLimits{1500, 3});
        for (int n = 0; n < 5; ++n) QVERIFY(log.Append(Numbered(n)));
        ShowLogFollower follower(dir.path(), ShowLogFollower::EStart::End);
        QVERIFY(follower.ReadNew().isEmpty());
        QList<int> seen;
        for (int n = 5; n < 60; ++n) {
            QVERIFY(log.Append(Numbered(n)));
            // Several appends, and so a rotation, between some reads.
            if (n % 7 == 0) seen += Numbers(follower.ReadNew());
        }
        seen += Numbers(follower.ReadNew());
        QCOMPARE(seen, Range(5, 60));
    }

    void followerWaitsForALogThatDoesNotExistYet() {
        QTemporaryDir dir;
        ShowLogFollower follower(dir.path() + QStringLiteral("/log"), ShowLogFollower::EStart::End);
        QVERIFY(follower.ReadNew().isEmpty());
        const ShowLog log(dir.path() + QStringLiteral("/log"));
        QVERIFY(log.Append(Numbered(1)));
        QCOMPARE(Numbers(follower.ReadNew()), QList<int>{1});
    }

    // A line being written shows once it is whole; lines nobody can read go.
    void followerSkipsMalformedAndWaitsForPartialLines() {
        QTemporaryDir dir;
        const ShowLog log(dir.path());
        QVERIFY(log.Append(Numbered(0)));
        ShowLogFollower follower(dir.path(), ShowLogFollower::EStart::End);
        const QString path = ShowLogFiles::Path(dir.path(), 0);
        AppendRaw(path, "not json\n\n{\"time\":1}\n");
        QVERIFY(follower.ReadNew().isEmpty());
        QVERIFY(log.Append(Numbered(1)));
        QByteArray next;
        {
            // Write a line in two halves, reading between them.
            const QString tmp = dir.path() + QStringLiteral("/other");
            const ShowLog other(tmp);
            QVERIFY(other.Append(Numbered(2)));
            QFile file(ShowLogFiles::Path(tmp, 0));
            QVERIFY(file.open(QIODevice::ReadOnly));
            next = file.readAll();
        }
        AppendRaw(path, next.left(20));
        QCOMPARE(Numbers(follower.ReadNew()), QList<int>{1});
        AppendRaw(path, next.mid(20));
        QCOMPARE(Numbers(follower.ReadNew()), QList<int>{2});
    }

    void readRecentReadsBackToTheTimeAcrossFiles() {
        QTemporaryDir dir;
        const ShowLog log(dir.path(), ShowLogLimits{3000, 5});
        for (int n = 0; n < 30; ++n) QVERIFY(log.Append(Numbered(n, T0.addSecs(n))));
        AppendRaw(ShowLogFiles::Path(dir.path(), 0), "garbage\n");
        QVERIFY(log.Append(Numbered(30, T0.addSecs(30))));
        QVERIFY(QFile::exists(ShowLogFiles::Path(dir.path(), 1)));
        QVERIFY(QFileInfo(ShowLogFiles::Path(dir.path(), 0)).size() < 2000);
        const auto recent = ShowLogReader::ReadRecent(dir.path(), T0.addSecs(20), 1 << 20);
        QCOMPARE(Numbers(recent), (QList<int>{30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20}));
        // The budget bounds the reading.
        QVERIFY(ShowLogReader::ReadRecent(dir.path(), T0, 300).size() < 5);
    }

    void takeLinesKeepsTheRest() {
        const QByteArray whole = [] {
            QTemporaryDir dir;
            const ShowLog log(dir.path());
            log.Append(Numbered(7));
            QFile file(ShowLogFiles::Path(dir.path(), 0));
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        QByteArray bytes = whole + "\x01\n" + whole.left(10);
        QCOMPARE(Numbers(ShowLogReader::TakeLines(bytes)), QList<int>{7});
        QCOMPARE(bytes, whole.left(10));
    }
};

QTEST_GUILESS_MAIN(tst_ShowLogReader)
#include "tst_ShowLogReader.moc"
