#include <QTest>
#include <QThread>
#include <atomic>
#include <vector>

#include "Services/OffThreadWork.h"

using namespace KelmControl::Services;

namespace {

// The thread a piece of work ran on, and the one its task resumed on.
struct Threads {
    Qt::HANDLE Worked = nullptr;
    Qt::HANDLE Resumed = nullptr;
    int Result = 0;
};

QCoro::Task<Threads> Run(int value) {
    std::function<Threads()> work = [value] {
        Threads t;
        t.Worked = QThread::currentThreadId();
        t.Result = value * 2;
        return t;
    };
    Threads threads = co_await OnWorkerThread<Threads>(std::move(work));
    threads.Resumed = QThread::currentThreadId();
    co_return threads;
}

}  // namespace

class tst_OffThreadWork : public QObject {
    Q_OBJECT

private slots:
    // The work runs elsewhere; the task resumes where it was awaited, with
    // the work's result.
    void worksElsewhereAndResumesHere() {
        const auto threads = QCoro::waitFor(Run(21));
        QCOMPARE(threads.Result, 42);
        QVERIFY(threads.Worked != QThread::currentThreadId());
        QCOMPARE(threads.Resumed, QThread::currentThreadId());
    }

    // Work that ends before, while or after its task starts waiting is
    // never missed: many at once, each with its own result.
    void noEndIsMissed() {
        std::vector<QCoro::Task<Threads>> running;
        for (int i = 0; i < 200; ++i) running.push_back(Run(i));
        for (int i = 0; i < 200; ++i) {
            const auto threads = QCoro::waitFor(std::move(running[static_cast<std::size_t>(i)]));
            QCOMPARE(threads.Result, 2 * i);
            QCOMPARE(threads.Resumed, QThread::currentThreadId());
        }
    }
};

QTEST_GUILESS_MAIN(tst_OffThreadWork)
#include "tst_OffThreadWork.moc"
