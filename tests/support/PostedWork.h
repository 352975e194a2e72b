#pragma once

#include <QEventLoop>
#include <QTimer>

#include "Platform/Dispatcher.h"

namespace KelmControl::Testing {

// Runs this thread's event loop until everything posted so far to its shared
// dispatcher has run. The dispatcher spaces its rounds, so one pass of
// processEvents does not always reach the work posted last.
inline void RunPostedWork() {
    const auto dispatcher = Platform::Dispatcher::ForCurrentThread();
    QEventLoop loop;
    bool ran = false;
    dispatcher->Post([&] {
        ran = true;
        loop.quit();
    });
    if (ran) return;
    // Bounded generously, for a loaded machine.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace KelmControl::Testing
