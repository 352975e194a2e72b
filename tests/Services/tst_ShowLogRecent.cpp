#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "Services/ShowLog.h"
#include "Services/ShowLogFiles.h"
#include "Services/ShowLogRecent.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using EKind = ChangeSource::EKind;

namespace {

const QString UNIT = QStringLiteral("10.0.0.5:41161");

ChangeEntry Entry(QString unit, QString after, qint64 msAgo, EKind kind = EKind::Kelmctl) {
    ChangeEntry entry;
    entry.Time = QDateTime::currentDateTimeUtc().addMSecs(-msAgo);
    entry.UnitId = std::move(unit);
    entry.UnitName = QStringLiteral("Studio 1");
    entry.Field = QStringLiteral("input");
    entry.Before = QStringLiteral("line");
    entry.After = std::move(after);
    entry.Source.Kind = kind;
    return entry;
}

ChangeEntry Seen(QString after = QStringLiteral("mic")) {
    return Entry(UNIT, std::move(after), 0, EKind::Elsewhere);
}

}  // namespace

class tst_ShowLogRecent : public QObject {
    Q_OBJECT

private slots:
    // Logged before it was made, and rotated into the file before: still found.
    void findsWhatWasLoggedBeforeItWasMade() {
        QTemporaryDir dir;
        const ShowLog log(dir.path(), ShowLogLimits{2048, 5});
        QVERIFY(log.Append(Entry(UNIT, "mic", 8000, EKind::Panel)));
        ChangeEntry osc = Entry(UNIT, "mic", 2000, EKind::Osc);
        osc.Source.Detail = QStringLiteral("10.0.0.9:9000");
        QVERIFY(log.Append(osc));
        for (int n = 0; n < 20; ++n) {
            QVERIFY(log.Append(Entry("10.0.0.7:41161", QString::number(n), 100)));
        }
        QVERIFY(QFile::exists(ShowLogFiles::Path(dir.path(), 1)));
        ShowLogRecent recent(dir.path());
        const auto found = recent.Find(Seen());
        QVERIFY(found);  // the newest that explains it
        QCOMPARE(found->Source, osc.Source);
        QCOMPARE(found->Time, osc.Time);
        QVERIFY(!recent.Find(Seen(QStringLiteral("phantom"))));
    }

    void findsWhatAnotherProcessAppendsLater() {
        QTemporaryDir dir;
        ShowLogRecent recent(dir.path());
        QVERIFY(!recent.Find(Seen()));
        QVERIFY(ShowLog(dir.path()).Append(Entry(UNIT, "mic", 300)));
        const auto found = recent.Find(Seen());
        QVERIFY(found);
        QCOMPARE(found->Source.Kind, EKind::Kelmctl);
    }

    void tooOldOrOtherChangesExplainNothing() {
        QTemporaryDir dir;
        const ShowLog log(dir.path());
        QVERIFY(log.Append(Entry(UNIT, "mic", 15000)));            // past the window
        QVERIFY(log.Append(Entry("10.0.0.6:41161", "mic", 100)));  // another unit
        QVERIFY(log.Append(Entry(UNIT, "line", 100)));             // another value
        ShowLogRecent recent(dir.path());
        QVERIFY(!recent.Find(Seen()));
    }

    // The unit's keys set the same value twice within seconds: this
    // process's own entry of the first does not explain the second.
    void ownEntriesExplainNothing() {
        QTemporaryDir dir;
        const ShowLog log(dir.path());
        ShowLogRecent recent(dir.path());
        const ChangeEntry first = Seen();
        recent.Own(first);
        QVERIFY(log.Append(first));
        QVERIFY(!recent.Find(Seen()));
        // Another process's identical entry still does.
        QVERIFY(log.Append(Entry(UNIT, "mic", 10, EKind::Elsewhere)));
        QVERIFY(recent.Find(Seen()));
    }

    void ownFromAnotherThread() {
        QTemporaryDir dir;
        const ShowLog log(dir.path());
        ShowLogRecent recent(dir.path());
        QList<ChangeEntry> sent;
        for (int n = 0; n < 50; ++n) sent << Entry(UNIT, "mic", 0);
        std::thread sender([&] {
            for (const ChangeEntry& entry : sent) {
                recent.Own(entry);
                log.Append(entry);
            }
        });
        const ChangeEntry other = Seen(QStringLiteral("line"));
        for (int n = 0; n < 50; ++n) recent.Find(other);
        sender.join();
        QVERIFY(!recent.Find(Seen()));
    }

    void malformedLinesAreSkipped() {
        QTemporaryDir dir;
        const ShowLog log(dir.path());
        QVERIFY(log.Append(Entry(UNIT, "mic", 1000)));
        {
            QFile file(ShowLogFiles::Path(dir.path(), 0));
            QVERIFY(file.open(QIODevice::Append));
            file.write("{\"time\":\"2027-01-01T14:0\n\n\x01\x02 garbage\n[]\n");
        }
        ShowLogRecent recent(dir.path());
        QVERIFY(recent.Find(Seen()));
        {
            QFile file(ShowLogFiles::Path(dir.path(), 0));
            QVERIFY(file.open(QIODevice::Append));
            file.write("{\"unitId\":\"10.0.0.5:41161\"}\nnot json\n");
        }
        QVERIFY(recent.Find(Seen()));
    }
};

QTEST_GUILESS_MAIN(tst_ShowLogRecent)
#include "tst_ShowLogRecent.moc"
