#pragma once

#include <QCoroTask>
#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "Platform/Dispatcher.h"

namespace KelmControl::Services {

// Wakes a coroutine waiting on the UI thread when an event raised on any
// thread says something may have changed: the waiter looks again instead of
// polling. At most one wake-up is queued at a time. Build, wait on and
// destroy it on the UI thread; Wake is safe from any thread.
class Wakeup : public QObject {
    Q_OBJECT
public:
    explicit Wakeup(std::shared_ptr<Platform::IDispatcher> dispatcher =
                        Platform::Dispatcher::ForCurrentThread());
    ~Wakeup() override;

    void Wake();
    // True once `ready` holds, looked at now and after each wake-up; false
    // when `timeout` has passed first.
    QCoro::Task<bool> WaitUntil(std::function<bool()> ready, std::chrono::milliseconds timeout);

signals:
    void Woken();

private:
    struct Token {
        explicit Token(Wakeup* wakeup) : owner(wakeup) {}
        Wakeup* const owner;
        std::atomic<bool> queued{false};
    };
    const std::shared_ptr<Platform::IDispatcher> m_dispatcher;
    const std::shared_ptr<Token> m_token;
};

}  // namespace KelmControl::Services
