#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Dispatcher.h"

using KelmControl::Platform::Dispatcher;
using KelmControl::Platform::IDispatcher;

namespace {

// The dispatcher waits at least this long between the starts of two rounds.
constexpr qint64 ROUND_SPACING_MS = 4;

// Counts how often the owning thread was woken for the dispatcher's work.
class WakeCounter final : public QObject {
public:
    WakeCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~WakeCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::SockAct &&
            watched->objectName().startsWith(QLatin1String("Dispatcher"))) {
            ++m_count;
        }
        return false;
    }

private:
    int m_count = 0;
};

// What ran, in order, and on which thread; filled on the owning thread only.
struct Log {
    QThread* const owner = QThread::currentThread();
    std::vector<int> order;
    bool offThread = false;

    QEventLoop* loop = nullptr;
    std::size_t quitAt = 0;

    std::function<void()> Item(int i) {
        return [this, i] {
            order.push_back(i);
            if (QThread::currentThread() != owner) offThread = true;
            if (loop && order.size() == quitAt) loop->quit();
        };
    }
    // A real event loop, blocked in poll between wake-ups as the UI thread is,
    // until `count` items ran (or long after they should have).
    void RunUntil(std::size_t count) {
        if (order.size() >= count) return;
        QEventLoop running;
        loop = &running;
        quitAt = count;
        QTimer::singleShot(20000, &running, &QEventLoop::quit);
        running.exec();
        loop = nullptr;
    }
    bool InOrder(int count) const {
        if (order.size() != static_cast<std::size_t>(count)) return false;
        for (int i = 0; i < count; ++i)
            if (order[static_cast<std::size_t>(i)] != i) return false;
        return true;
    }
};

}  // namespace

class tst_Dispatcher : public QObject {
    Q_OBJECT

private slots:
    void itemsRunOnTheOwningThreadInPostOrder() {
        auto dispatcher = Dispatcher::ForCurrentThread();
        Log log;
        std::thread worker([&] {
            for (int i = 0; i < 100; ++i) dispatcher->Post(log.Item(i));
        });
        worker.join();
        QTRY_COMPARE(log.order.size(), std::size_t{100});
        QVERIFY(log.InOrder(100));
        QVERIFY(!log.offThread);
    }

    // Posts that go idle, come in a burst, keep coming for a while and stop
    // again: each edge between an idle dispatcher and a busy one is crossed
    // many times, and no item may be lost or run out of turn at any of them.
    void noItemIsLostBetweenIdleAndBusy_data() {
        QTest::addColumn<int>("pauseEveryItems");
        QTest::addColumn<int>("pauseUs");
        QTest::newRow("bursts with long pauses") << 7 << 9000;
        QTest::newRow("pauses about a round long") << 3 << 4000;
        QTest::newRow("short pauses") << 1 << 300;
        QTest::newRow("no pauses") << 0 << 0;
    }
    void noItemIsLostBetweenIdleAndBusy() {
        QFETCH(int, pauseEveryItems);
        QFETCH(int, pauseUs);
        auto dispatcher = Dispatcher::ForCurrentThread();
        constexpr int ITEMS = 300;
        Log log;
        std::thread worker([&] {
            for (int i = 0; i < ITEMS; ++i) {
                dispatcher->Post(log.Item(i));
                if (pauseEveryItems > 0 && i % pauseEveryItems == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
            }
        });
        // The owner keeps running rounds while the worker posts.
        log.RunUntil(ITEMS);
        worker.join();
        QVERIFY(log.InOrder(ITEMS));
        QVERIFY(!log.offThread);
    }

    // Another thread posts while a round is running: the item is neither lost
    // (the round in progress must ask for the next one) nor run before the
    // item that was running.
    void aPostFromAWorkerDuringARoundRunsInTheNextOne() {
        auto dispatcher = Dispatcher::ForCurrentThread();
        Log log;
        dispatcher->Post([&] {
            log.Item(0)();
            std::thread worker([&] { dispatcher->Post(log.Item(2)); });
            worker.join();
            log.Item(1)();
        });
        QTRY_COMPARE(log.order.size(), std::size_t{3});
        QVERIFY(log.InOrder(3));
    }

    // A steady flow from another thread wakes the owner once per round, and
    // rounds begin at least the spacing apart: so, however slow the machine,
    // never more wake-ups than the time taken allows.
    void postsInBetweenRoundsWakeNothing() {
        auto dispatcher = Dispatcher::ForCurrentThread();
        // Idle first, so the first post runs at once.
        QTest::qWait(static_cast<int>(3 * ROUND_SPACING_MS));
        constexpr int ITEMS = 400;
        Log log;
        const WakeCounter wakes;
        QElapsedTimer clock;
        clock.start();
        std::thread worker([&] {
            for (int i = 0; i < ITEMS; ++i) {
                dispatcher->Post(log.Item(i));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        log.RunUntil(ITEMS);
        const qint64 elapsedMs = clock.elapsed();
        worker.join();
        QVERIFY(log.InOrder(ITEMS));
        const qint64 allowed = elapsedMs / ROUND_SPACING_MS + 2;
        QVERIFY2(wakes.Count() <= allowed,
                 qPrintable(QStringLiteral("%1 wake-ups in %2 ms for %3 posts")
                                .arg(wakes.Count())
                                .arg(elapsedMs)
                                .arg(ITEMS)));
    }

    void oneDispatcherPerThreadWhileAnyoneHoldsIt() {
        auto first = Dispatcher::ForCurrentThread();
        auto second = Dispatcher::ForCurrentThread();
        QCOMPARE(first.get(), second.get());
        const IDispatcher* const old = first.get();
        first.reset();
        second.reset();
        // Gone with its last holder: the next one is new and runs its work.
        auto next = Dispatcher::ForCurrentThread();
        bool ran = false;
        next->Post([&ran] { ran = true; });
        QTRY_VERIFY(ran);
        Q_UNUSED(old);
    }

    void nothingRunsWithoutTheEventLoop() {
        auto dispatcher = Dispatcher::ForCurrentThread();
        bool ran = false;
        dispatcher->Post([&ran] { ran = true; });
        QVERIFY(!ran);
        QTRY_VERIFY(ran);
    }

    // Dropped whether the round was asked for at once or for later.
    void itemsPendingWhenTheDispatcherGoesAreDropped_data() {
        QTest::addColumn<bool>("roundJustRan");
        QTest::newRow("idle") << false;
        QTest::newRow("right after a round") << true;
    }
    void itemsPendingWhenTheDispatcherGoesAreDropped() {
        QFETCH(bool, roundJustRan);
        auto dispatcher = std::make_shared<Dispatcher>();
        if (roundJustRan) {
            bool first = false;
            dispatcher->Post([&first] { first = true; });
            QTRY_VERIFY(first);
        }
        bool ran = false;
        dispatcher->Post([&ran] { ran = true; });
        dispatcher.reset();
        QTest::qWait(static_cast<int>(10 * ROUND_SPACING_MS));
        QVERIFY(!ran);
    }

    // Work posted by running work waits for the next round, after the events
    // that arrived meanwhile.
    void workPostedFromWorkLetsOtherEventsIn() {
        auto dispatcher = Dispatcher::ForCurrentThread();
        std::vector<QString> order;
        QObject receiver;
        dispatcher->Post([&] {
            order.push_back(QStringLiteral("first"));
            QMetaObject::invokeMethod(
                &receiver, [&] { order.push_back(QStringLiteral("event")); }, Qt::QueuedConnection);
            dispatcher->Post([&] { order.push_back(QStringLiteral("second")); });
        });
        QTRY_COMPARE(order.size(), std::size_t{3});
        QCOMPARE(order, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("event"),
                                              QStringLiteral("second")}));
    }

    void workMayDropItsOwnDispatcher() {
        auto dispatcher = std::make_shared<Dispatcher>();
        bool later = false;
        bool dropped = false;
        dispatcher->Post([&] {
            dispatcher.reset();
            dropped = true;
        });
        dispatcher->Post([&later] { later = true; });
        QTRY_VERIFY(dropped);
        QTest::qWait(static_cast<int>(10 * ROUND_SPACING_MS));
        QVERIFY(!later);
    }

    void releasedOnAnotherThreadItIsDeletedSafely() {
        auto dispatcher = std::make_shared<Dispatcher>();
        bool ran = false;
        dispatcher->Post([&ran] { ran = true; });
        std::thread worker([owned = std::move(dispatcher)]() mutable { owned.reset(); });
        worker.join();
        // The context's deletion is posted to this thread; it must run without harm.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(static_cast<int>(10 * ROUND_SPACING_MS));
        QVERIFY(!ran);
    }
};

QTEST_GUILESS_MAIN(tst_Dispatcher)
#include "tst_Dispatcher.moc"
