/*
 * Exercises an event that passes a sender and an argument to its subscribed handlers, first on one
 * thread and then under contention. Subscribe hands out an id, Raise runs the handlers before it
 * returns, and Unsubscribe takes the id back. The middle tests change the list of handlers from
 * inside a handler, and the last one changes it from four threads while a fifth raises.
 */
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

#include "Platform/Event.h"

using namespace KelmControl::Platform;

class tst_Event : public QObject {
    Q_OBJECT

private slots:
    void raiseWithoutSubscribers();
    void handlersGetSenderAndArgumentInOrder();
    void unsubscribe();
    void handlerUnsubscribesItselfWhileRaised();
    void handlerSubscribesWhileRaised();
    void subscribeAndUnsubscribeFromThreadsWhileRaising();
};

void tst_Event::raiseWithoutSubscribers() {
    Event<int> event;
    QVERIFY(!event.HasSubscribers());
    // With nobody subscribed, a raise with a null sender simply returns.
    event.Raise(nullptr, 1);
}

// Handlers run in the order they subscribed, and the second raise starts after the first has
// finished, so the list has one fixed order. The null string of the second raise arrives as an
// empty argument.
void tst_Event::handlersGetSenderAndArgumentInOrder() {
    Event<QString> event;
    int sender = 0;
    QStringList seen;
    event.Subscribe([&](void* s, const QString& arg) {
        QCOMPARE(s, static_cast<void*>(&sender));
        seen << "first:" + arg;
    });
    event.Subscribe([&](void*, const QString& arg) { seen << "second:" + arg; });
    QVERIFY(event.HasSubscribers());
    event.Raise(&sender, QStringLiteral("info"));
    event.Raise(&sender, QString());
    QCOMPARE(seen, QStringList({"first:info", "second:info", "first:", "second:"}));
}

// The raised values are powers of ten, so each sum tells which raises arrived: a stops at 1, while
// b gets 1 + 10 + 100 = 111 and misses the 1000.
void tst_Event::unsubscribe() {
    Event<int> event;
    int a = 0;
    int b = 0;
    const SubscriptionId ida = event.Subscribe([&](void*, const int& v) { a += v; });
    const SubscriptionId idb = event.Subscribe([&](void*, const int& v) { b += v; });
    QVERIFY(ida != idb);
    event.Raise(nullptr, 1);
    event.Unsubscribe(ida);
    event.Raise(nullptr, 10);
    QCOMPARE(a, 1);
    QCOMPARE(b, 11);

    event.Unsubscribe(ida);     // twice: nothing happens
    event.Unsubscribe(999999);  // never issued: nothing happens
    event.Raise(nullptr, 100);
    QCOMPARE(b, 111);

    event.Unsubscribe(idb);
    QVERIFY(!event.HasSubscribers());
    event.Raise(nullptr, 1000);
    QCOMPARE(b, 111);
}

void tst_Event::handlerUnsubscribesItselfWhileRaised() {
    Event<int> event;
    int calls = 0;
    int later = 0;
    // Declared ahead of the handler and captured by reference: the id is known only after
    // Subscribe returns, and the handler reads it later, during the raise.
    SubscriptionId self = 0;
    self = event.Subscribe([&](void*, const int&) {
        ++calls;
        // Runs inside Raise, so Raise must not hold a plain lock while it calls handlers, or this
        // call would hang.
        event.Unsubscribe(self);
    });
    event.Subscribe([&](void*, const int&) { ++later; });
    event.Raise(nullptr, 0);
    event.Raise(nullptr, 0);
    QCOMPARE(calls, 1);
    // The raise in progress still reaches the handlers after it.
    QCOMPARE(later, 2);
}

void tst_Event::handlerSubscribesWhileRaised() {
    Event<int> event;
    int added = 0;
    bool subscribed = false;
    event.Subscribe([&](void*, const int&) {
        // Without this flag the second raise would subscribe one more handler.
        if (subscribed) return;
        subscribed = true;
        event.Subscribe([&](void*, const int&) { ++added; });
    });
    event.Raise(nullptr, 0);
    QCOMPARE(added, 0);  // not part of the raise that added it
    event.Raise(nullptr, 0);
    QCOMPARE(added, 1);
}

void tst_Event::subscribeAndUnsubscribeFromThreadsWhileRaising() {
    Event<int> event;
    // Atomic, because the handlers run on the raising thread while other threads are at work.
    std::atomic<int> steady{0};
    std::atomic<int> transient{0};
    event.Subscribe([&](void*, const int& v) { steady.fetch_add(v); });

    constexpr int raises = 5000;
    std::atomic<bool> stop{false};
    std::vector<std::thread> churn;
    for (int t = 0; t < 4; ++t) {
        churn.emplace_back([&] {
            while (!stop.load()) {
                const auto id = event.Subscribe([&](void*, const int&) { transient.fetch_add(1); });
                event.Unsubscribe(id);
            }
        });
    }
    std::thread raiser([&] {
        for (int i = 0; i < raises; ++i) event.Raise(nullptr, 1);
    });
    raiser.join();
    // Set only after the raiser is done, so that the churn can overlap the raises up to the last
    // one, and before the joins, because the churn loops end on nothing else.
    stop = true;
    for (auto& t : churn) t.join();

    // The steady handler saw every raise exactly once, whatever the churn did.
    QCOMPARE(steady.load(), raises);
    QVERIFY(event.HasSubscribers());
    event.Raise(nullptr, 1);
    QCOMPARE(steady.load(), raises + 1);
    // Taken once all threads have ended; a handler left behind would push the count up in the next
    // raise.
    const int transientAfter = transient.load();
    event.Raise(nullptr, 1);
    QCOMPARE(transient.load(), transientAfter);  // every churned handler is gone
}

QTEST_GUILESS_MAIN(tst_Event)
#include "tst_Event.moc"
