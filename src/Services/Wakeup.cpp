#include "Services/Wakeup.h"

#include <qcorosignal.h>

#include <QElapsedTimer>
#include <QPointer>

namespace KelmControl::Services {

Wakeup::Wakeup(std::shared_ptr<Platform::IDispatcher> dispatcher)
    : m_dispatcher(std::move(dispatcher)), m_token(std::make_shared<Token>(this)) {}

Wakeup::~Wakeup() = default;

void Wakeup::Wake() {
    if (m_token->queued.exchange(true)) return;
    // The post may run after the wake-up is gone: it holds the token weakly,
    // and the token goes on the UI thread, where the post runs.
    m_dispatcher->Post([weak = std::weak_ptr<Token>(m_token)] {
        const auto token = weak.lock();
        if (!token) return;
        token->queued = false;
        emit token->owner->Woken();
    });
}

QCoro::Task<bool> Wakeup::WaitUntil(std::function<bool()> ready,
                                    std::chrono::milliseconds timeout) {
    QPointer<Wakeup> self(this);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!ready()) {
        const auto left = timeout.count() - elapsed.elapsed();
        if (left <= 0) co_return false;
        co_await qCoro(this, &Wakeup::Woken, std::chrono::milliseconds(left));
        if (!self) co_return false;
    }
    co_return true;
}

}  // namespace KelmControl::Services
