/*
 * Queues work for the thread that owns the application object.
 */
#include "UiThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace KelmBench {

void RunOnUiThread(const std::function<void()>& work) {
    // Must not be called on the UI thread, which would then wait for itself.
    QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

void QuitUi() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

}  // namespace KelmBench
