#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <thread>
#include <vector>

#include "Platform/Dispatcher.h"

using KelmControl::Platform::Dispatcher;

class tst_Dispatcher : public QObject {
    Q_OBJECT

private slots:
    void itemsRunOnTheOwningThreadInPostOrder() {
        auto dispatcher = Dispatcher::ForCurrentThread();
        std::vector<int> order;
        std::vector<QThread*> threads;
        std::thread worker([&] {
            for (int i = 0; i < 100; ++i) {
                dispatcher->Post([&order, &threads, i] {
                    order.push_back(i);
                    threads.push_back(QThread::currentThread());
                });
            }
        });
        worker.join();
        QTRY_COMPARE(order.size(), std::size_t{100});
        for (int i = 0; i < 100; ++i) QCOMPARE(order[static_cast<std::size_t>(i)], i);
        for (QThread* thread : threads) QCOMPARE(thread, QThread::currentThread());
    }

    void nothingRunsWithoutTheEventLoop() {
        auto dispatcher = Dispatcher::ForCurrentThread();
        bool ran = false;
        dispatcher->Post([&ran] { ran = true; });
        QVERIFY(!ran);
        QTRY_VERIFY(ran);
    }

    void itemsPendingWhenTheDispatcherGoesAreDropped() {
        auto dispatcher = Dispatcher::ForCurrentThread();
        bool ran = false;
        dispatcher->Post([&ran] { ran = true; });
        dispatcher.reset();
        QCoreApplication::processEvents();
        QTest::qWait(20);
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
        auto dispatcher = Dispatcher::ForCurrentThread();
        bool later = false;
        bool dropped = false;
        dispatcher->Post([&] {
            dispatcher.reset();
            dropped = true;
        });
        dispatcher->Post([&later] { later = true; });
        QTRY_VERIFY(dropped);
        QTest::qWait(20);
        QVERIFY(!later);
    }

    void releasedOnAnotherThreadItIsDeletedSafely() {
        auto dispatcher = Dispatcher::ForCurrentThread();
        bool ran = false;
        dispatcher->Post([&ran] { ran = true; });
        std::thread worker([owned = std::move(dispatcher)]() mutable { owned.reset(); });
        worker.join();
        // The context's deletion is posted to this thread; it must run without harm.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
        QVERIFY(!ran);
    }
};

QTEST_GUILESS_MAIN(tst_Dispatcher)
#include "tst_Dispatcher.moc"
