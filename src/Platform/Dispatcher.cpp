#include "Platform/Dispatcher.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace KelmControl::Platform {

Dispatcher::Dispatcher() : m_queue(std::make_shared<Queue>()), m_context(std::make_unique<QObject>()) {}
Dispatcher::~Dispatcher() {
    // The last owner may let go on a worker thread; the context must die on its own.
    if (m_context->thread() != QThread::currentThread()) m_context.release()->deleteLater();
}

std::shared_ptr<IDispatcher> Dispatcher::ForCurrentThread() { return std::make_shared<Dispatcher>(); }

void Dispatcher::Post(std::function<void()> work) {
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->items.push_back(std::move(work));
    }
    // One wake-up per item keeps the order and lets other events interleave.
    QMetaObject::invokeMethod(
        m_context.get(),
        [queue = std::weak_ptr<Queue>(m_queue)] {
            const auto owned = queue.lock();
            if (!owned) return;
            std::function<void()> item;
            {
                std::lock_guard lock(owned->mutex);
                if (owned->items.empty()) return;
                item = std::move(owned->items.front());
                owned->items.pop_front();
            }
            item();
        },
        Qt::QueuedConnection);
}

}  // namespace KelmControl::Platform
