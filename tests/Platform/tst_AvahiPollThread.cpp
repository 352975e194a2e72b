/*
 * Exercises a worker thread that runs posted tasks and is ended by a call which also carries one
 * last task. The first two tests take the simple path: tasks keep their order, they run off the
 * test's thread, and a second stop falls back to the calling thread. The third lets several owners
 * stop one thread at the same moment, many times over, and watches them through shared atomic
 * flags. Waits for a result there and in the first test have a deadline, so a hang shows up as a
 * failed check.
 */
#include <QtTest>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/AvahiPollThread.h"

using namespace KelmControl::Platform;

namespace {

// An upper bound for waits that normally end at once; a passing run does not sit it out.
constexpr auto GENEROUS = std::chrono::seconds(30);

// What one caller of RunAndStop saw.
struct Caller {
    // Atomic because the task may raise this on Avahi's thread while the test thread reads the
    // flags.
    std::atomic<int> runs{0};
    std::atomic<bool> returned{false};
    std::atomic<bool> ranOnAvahiThread{false};
};

}  // namespace

class tst_AvahiPollThread : public QObject {
    Q_OBJECT

private slots:
    void postedTasksRunInOrderOnTheThread() {
        AvahiPollThread thread;
        std::vector<int> order;
        std::thread::id ranOn;
        std::promise<void> done;
        // The vector needs no lock: one thread runs the tasks in turn, and the promise set by the
        // final task makes their writes visible before the test reads them.
        for (int i = 0; i < 5; ++i) thread.Post([&order, i] { order.push_back(i); });
        thread.Post([&] {
            ranOn = std::this_thread::get_id();
            done.set_value();
        });
        QVERIFY(done.get_future().wait_for(GENEROUS) == std::future_status::ready);
        QCOMPARE(order, (std::vector<int>{0, 1, 2, 3, 4}));
        QVERIFY(ranOn != std::this_thread::get_id());
    }

    void runAndStopRunsTheLastTaskThereAndEndsTheThread() {
        AvahiPollThread thread;
        std::thread::id ranOn;
        thread.RunAndStop([&] { ranOn = std::this_thread::get_id(); });
        // A default id belongs to no thread, so this shows that the task had already run when
        // RunAndStop returned.
        QVERIFY(ranOn != std::thread::id());
        QVERIFY(ranOn != std::this_thread::get_id());
        // Once ended, nothing posted runs, and a last task runs on the caller.
        bool posted = false;
        thread.Post([&] { posted = true; });
        thread.RunAndStop([&] { ranOn = std::this_thread::get_id(); });
        QCOMPARE(ranOn, std::this_thread::get_id());
        QVERIFY(!posted);
    }

    // Several owners ending one thread at once: the first stop drops the
    // tasks still queued. Every caller must return, and every last task must
    // run exactly once, on Avahi's thread or on its caller after the end.
    void concurrentStopsAllReturn() {
        constexpr int ROUNDS = 200;
        constexpr int CALLERS = 4;
        int droppedSomewhere = 0;
        for (int round = 0; round < ROUNDS; ++round) {
            auto thread = std::make_shared<AvahiPollThread>();
            auto callers = std::make_shared<std::vector<Caller>>(CALLERS);
            std::promise<void> hold;
            std::shared_future<void> held = hold.get_future().share();
            // Blocks the poll thread until the callers have been started, which gives their stops
            // a chance to pile up. The shared future is copied into the task, so it does not
            // depend on this local variable.
            thread->Post([held] { held.wait(); });
            std::vector<std::thread> threads;
            for (int i = 0; i < CALLERS; ++i) {
                // The shared pointers are captured by value because a hung caller's thread is
                // detached and may outlive this round's locals.
                threads.emplace_back([thread, callers, i] {
                    Caller& caller = (*callers)[i];
                    const auto me = std::this_thread::get_id();
                    thread->RunAndStop([&caller, me] {
                        caller.ranOnAvahiThread = std::this_thread::get_id() != me;
                        ++caller.runs;
                    });
                    caller.returned = true;
                });
            }
            hold.set_value();
            const auto deadline = std::chrono::steady_clock::now() + GENEROUS;
            bool allReturned = false;
            // Polls the flags instead of joining straight away, since join has no timeout and
            // would hang the whole test along with a stuck caller.
            while (!allReturned && std::chrono::steady_clock::now() < deadline) {
                allReturned = true;
                for (const Caller& caller : *callers) allReturned &= caller.returned.load();
                if (!allReturned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!allReturned) {
                // A caller hangs for good; leave its thread behind rather than join it.
                for (std::thread& t : threads) t.detach();
                QFAIL(qPrintable(QStringLiteral("a caller of round %1 never returned").arg(round)));
            }
            for (std::thread& t : threads) t.join();
            for (const Caller& caller : *callers) {
                QCOMPARE(caller.runs.load(), 1);
                // Counted for the closing message and not checked: how many of the 800 last tasks
                // (200 rounds of 4 callers) end up on their caller depends on scheduling.
                if (!caller.ranOnAvahiThread) ++droppedSomewhere;
            }
        }
        qInfo("last tasks that ran on their caller after a concurrent stop: %d of %d",
              droppedSomewhere, ROUNDS * CALLERS);
    }
};

QTEST_GUILESS_MAIN(tst_AvahiPollThread)
#include "tst_AvahiPollThread.moc"
