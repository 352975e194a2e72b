#include "Platform/Dispatcher.h"

#include <QMetaObject>
#include <QObject>

namespace KelmControl::Platform {

Dispatcher::Dispatcher() : m_context(std::make_unique<QObject>()) {}
Dispatcher::~Dispatcher() = default;

std::shared_ptr<IDispatcher> Dispatcher::ForCurrentThread() { return std::make_shared<Dispatcher>(); }

void Dispatcher::Post(std::function<void()> work) {
    QMetaObject::invokeMethod(m_context.get(), std::move(work), Qt::QueuedConnection);
}

}  // namespace KelmControl::Platform
