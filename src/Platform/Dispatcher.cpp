#include "Platform/Dispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

namespace KelmControl::Platform {

namespace {

// The receiver of the wake-ups. A wake-up is a bare event that this code never
// reads: what the posting thread hands over goes only through the queue and
// its mutex, so ThreadSanitizer sees every hand-over (Qt's own event queue
// uses futexes it cannot see, and a queued functor would be allocated on the
// posting thread and read on this one).
template <typename Queue>
class DispatchContext final : public QObject {
public:
    explicit DispatchContext(std::weak_ptr<Queue> queue) : m_queue(std::move(queue)) {}

protected:
    void customEvent(QEvent*) override {
        // Work still queued when the dispatcher went is dropped with it.
        const auto queue = m_queue.lock();
        if (!queue) return;
        std::function<void()> item;
        {
            std::lock_guard lock(queue->mutex);
            if (queue->items.empty()) return;
            item = std::move(queue->items.front());
            queue->items.pop_front();
        }
        item();
    }

private:
    const std::weak_ptr<Queue> m_queue;
};

}  // namespace

Dispatcher::Dispatcher()
    : m_queue(std::make_shared<Queue>()),
      m_context(std::make_unique<DispatchContext<Queue>>(m_queue)) {}

Dispatcher::~Dispatcher() {
    // The last owner may let go on a worker thread; the context must die on its own.
    if (m_context->thread() != QThread::currentThread()) m_context.release()->deleteLater();
}

std::shared_ptr<IDispatcher> Dispatcher::ForCurrentThread() {
    return std::make_shared<Dispatcher>();
}

void Dispatcher::Post(std::function<void()> work) {
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->items.push_back(std::move(work));
    }
    // One wake-up per item keeps the order and lets other events interleave.
    QCoreApplication::postEvent(m_context.get(), new QEvent(QEvent::User));
}

}  // namespace KelmControl::Platform
