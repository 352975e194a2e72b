#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <thread>

#include "Services/ShowLogFiles.h"
#include "Services/ShowLogLine.h"
#include "Services/ShowLogReader.h"
#include "Services/ShowLogRecorder.h"

using namespace KelmControl;
using namespace KelmControl::Services;
using EKind = ChangeSource::EKind;
using namespace std::chrono_literals;

namespace {

ChangeEntry Change(EKind kind, QString after = QStringLiteral("mic"),
                   QDateTime time = QDateTime::currentDateTimeUtc()) {
    ChangeEntry entry;
    entry.Time = std::move(time);
    entry.UnitId = QStringLiteral("10.0.0.5:41161");
    entry.UnitName = QStringLiteral("Studio 1");
    entry.Field = QStringLiteral("input");
    entry.Before = QStringLiteral("line");
    entry.After = std::move(after);
    entry.Source.Kind = kind;
    return entry;
}

QList<ChangeEntry> Logged(const QString& folder) {
    ShowLogFollower follower(folder, ShowLogFollower::EStart::Beginning);
    QList<ChangeEntry> all;
    do {
        all += follower.ReadNew();
    } while (follower.HasMore());
    return all;
}

// Never decides by itself: the test decides when.
constexpr ShowLogDelays LOOK_NOW{0ms, std::chrono::hours(1)};

}  // namespace

class tst_ShowLogRecorder : public QObject {
    Q_OBJECT

private slots:
    void aSentChangeIsLoggedAtOnce() {
        QTemporaryDir dir;
        Platform::Event<ChangeEntry> feed;
        ShowLogRecorder recorder{ShowLog(dir.path())};
        recorder.Follow(feed);
        feed.Raise(nullptr, Change(EKind::Kelmctl));
        const auto logged = Logged(dir.path());
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged[0].Source.Kind, EKind::Kelmctl);
    }

    // kelmctl logged it: the window names kelmctl and logs nothing of its own.
    void aChangeAnotherProcessLoggedIsNamedNotLogged() {
        QTemporaryDir dir;
        const ChangeEntry sent = Change(EKind::Kelmctl, QStringLiteral("mic"),
                                        QDateTime::currentDateTime().addMSecs(-300));
        QVERIFY(ShowLog(dir.path()).Append(sent));
        ShowLogRecorder recorder(ShowLog(dir.path()), LOOK_NOW);
        QList<OutsideChange> told;
        recorder.OnOutsideChange.Subscribe(
            [&](void*, const OutsideChange& change) { told << change; });
        recorder.Record(Change(EKind::Elsewhere));
        QTRY_COMPARE(told.size(), 1);
        QVERIFY(told[0].Logged);
        QCOMPARE(told[0].Logged->Source.Kind, EKind::Kelmctl);
        QCOMPARE(told[0].Logged->Time, sent.Time);
        recorder.DecideAll();
        QCOMPARE(told.size(), 1);  // the same answer is not told twice
        QCOMPARE(Logged(dir.path()).size(), 1);
    }

    void aChangeNobodyLoggedIsLoggedAsElsewhere() {
        QTemporaryDir dir;
        ShowLogRecorder recorder(ShowLog(dir.path()), LOOK_NOW);
        QList<OutsideChange> told;
        recorder.OnOutsideChange.Subscribe(
            [&](void*, const OutsideChange& change) { told << change; });
        recorder.Record(Change(EKind::Elsewhere));
        QTRY_COMPARE(told.size(), 1);
        QVERIFY(!told[0].Logged);
        QVERIFY(Logged(dir.path()).isEmpty());  // not before it is decided
        recorder.DecideAll();
        QCOMPARE(told.size(), 1);
        const auto logged = Logged(dir.path());
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged[0].Source.Kind, EKind::Elsewhere);
        QCOMPARE(logged[0].Before, QStringLiteral("line"));
    }

    // kelmctl's entry comes after the window first looked: told again, with it.
    void anEntryLoggedBeforeTheDecisionIsTold() {
        QTemporaryDir dir;
        ShowLogRecorder recorder(ShowLog(dir.path()), LOOK_NOW);
        QList<OutsideChange> told;
        recorder.OnOutsideChange.Subscribe(
            [&](void*, const OutsideChange& change) { told << change; });
        recorder.Record(Change(EKind::Elsewhere));
        QTRY_COMPARE(told.size(), 1);
        QVERIFY(!told[0].Logged);
        QVERIFY(ShowLog(dir.path()).Append(Change(EKind::Kelmctl)));
        recorder.DecideAll();
        QCOMPARE(told.size(), 2);
        QVERIFY(told[1].Logged);
        QCOMPARE(told[1].Logged->Source.Kind, EKind::Kelmctl);
        QCOMPARE(Logged(dir.path()).size(), 1);
    }

    // Two windows see the same change on the unit's keys: one entry.
    void twoRecordersLogOneElsewhere() {
        QTemporaryDir dir;
        ShowLogRecorder first(ShowLog(dir.path()), LOOK_NOW);
        ShowLogRecorder second(ShowLog(dir.path()), LOOK_NOW);
        const ChangeEntry seen = Change(EKind::Elsewhere);
        first.Record(seen);
        second.Record(seen);
        QCoreApplication::processEvents();
        first.DecideAll();
        second.DecideAll();
        QCOMPARE(Logged(dir.path()).size(), 1);
    }

    // The unit's keys go line, mic, line, mic within seconds: four changes, four entries.
    void aValueSetAgainOnTheUnitIsLoggedAgain() {
        QTemporaryDir dir;
        ShowLogRecorder recorder(ShowLog(dir.path()), LOOK_NOW);
        int told = 0;
        recorder.OnOutsideChange.Subscribe([&](void*, const OutsideChange& change) {
            QVERIFY(!change.Logged);
            ++told;
        });
        for (const char* after : {"mic", "line", "mic", "line"}) {
            recorder.Record(Change(EKind::Elsewhere, QLatin1String(after)));
            QCoreApplication::processEvents();
            recorder.DecideAll();
        }
        QCOMPARE(Logged(dir.path()).size(), 4);
        QVERIFY(told >= 4);
    }

    // The feed of the receive thread: the lookup runs on the recorder's thread.
    void changesFromAnotherThreadAreLookedUpOnTheRecordersThread() {
        QTemporaryDir dir;
        ShowLogRecorder recorder(ShowLog(dir.path()), LOOK_NOW);
        QList<Qt::HANDLE> threads;
        recorder.OnOutsideChange.Subscribe(
            [&](void*, const OutsideChange&) { threads << QThread::currentThreadId(); });
        std::thread feed([&] {
            for (int n = 0; n < 20; ++n)
                recorder.Record(Change(EKind::Elsewhere, QString::number(n)));
            recorder.Record(Change(EKind::Panel, QStringLiteral("sent")));
        });
        feed.join();
        QTRY_COMPARE(threads.size(), 20);
        QVERIFY(std::all_of(threads.begin(), threads.end(),
                            [](Qt::HANDLE id) { return id == QThread::currentThreadId(); }));
        recorder.DecideAll();
        QCOMPARE(Logged(dir.path()).size(), 21);
    }

    // A recorder that goes with changes undecided logs them, telling nobody.
    void changesWaitingAtTheEndAreLogged() {
        QTemporaryDir dir;
        bool told = false;
        {
            ShowLogRecorder recorder(ShowLog(dir.path()), ShowLogDelays{1h, 1h});
            recorder.OnOutsideChange.Subscribe([&](void*, const OutsideChange&) { told = true; });
            recorder.Record(Change(EKind::Elsewhere));
            QCoreApplication::processEvents();
        }
        QVERIFY(!told);
        QCOMPARE(Logged(dir.path()).size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_ShowLogRecorder)

#include "tst_ShowLogRecorder.moc"
