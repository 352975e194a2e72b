#include "Platform/Dispatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace KelmControl::Platform {

namespace {

// The receiver of the wake-ups. A wake-up is a bare event that this code never
// reads: what the posting thread hands over goes only through the queue and
// its mutex, so ThreadSanitizer sees every hand-over (Qt's own event queue
// uses futexes it cannot see).
template <typename Queue>
class DispatchContext final : public QObject {
public:
    explicit DispatchContext(std::shared_ptr<Queue> queue) : m_queue(std::move(queue)) {}

protected:
    void customEvent(QEvent*) override {
        std::function<void()> item;
        {
            std::lock_guard lock(m_queue->mutex);
            if (m_queue->items.empty()) return;
            item = std::move(m_queue->items.front());
            m_queue->items.pop_front();
        }
        item();
    }

private:
    const std::shared_ptr<Queue> m_queue;
};

}  // namespace

Dispatcher::Dispatcher()
    : m_queue(std::make_shared<Queue>()), m_context(std::make_unique<DispatchContext<Queue>>(m_queue)) {}
Dispatcher::~Dispatcher() = default;

std::shared_ptr<IDispatcher> Dispatcher::ForCurrentThread() { return std::make_shared<Dispatcher>(); }

void Dispatcher::Post(std::function<void()> work) {
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->items.push_back(std::move(work));
    }
    // One wake-up per item keeps the order and lets other events interleave;
    // a wake-up for a destroyed dispatcher is dropped with its context.
    QCoreApplication::postEvent(m_context.get(), new QEvent(QEvent::User));
}

}  // namespace KelmControl::Platform
