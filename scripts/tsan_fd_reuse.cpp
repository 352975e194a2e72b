// Shows the ThreadSanitizer report that scripts/tsan.supp suppresses for the
// dispatcher's wake-up is an artefact of descriptor numbers reused inside
// ignored Qt code, not a race:
//
//   g++ -std=c++20 -g -O1 -fsanitize=thread -fPIC $(pkg-config --cflags Qt6Core) \
//       scripts/tsan_fd_reuse.cpp -o /tmp/tsan_fd_reuse $(pkg-config --libs Qt6Core)
//   grep -v AskForRound scripts/tsan.supp >/tmp/supp
//   TSAN_OPTIONS=suppressions=/tmp/supp /tmp/tsan_fd_reuse          # no report
//   TSAN_OPTIONS=suppressions=/tmp/supp /tmp/tsan_fd_reuse process  # "data race"
//
// A worker writes an eventfd that the main thread makes, watches and
// replaces; every access to the descriptor, on both threads, holds the same
// mutex. With a QProcess run between the replacements (pipes opened and
// closed inside libQt6Core, whose calls the sanitizer ignores) it reports the
// worker's write as racing with the main thread's eventfd(), both under that
// mutex: a real race cannot hold one lock on both sides.
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {
std::mutex g_mutex;
int g_fd = -1;  // guarded by g_mutex
std::atomic<bool> g_stop{false};
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool runProcess = argc > 1 && std::strcmp(argv[1], "process") == 0;
    std::thread worker([] {
        while (!g_stop) {
            {
                std::lock_guard lock(g_mutex);
                const std::uint64_t one = 1;
                if (g_fd >= 0) (void)!::write(g_fd, &one, sizeof one);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::unique_ptr<QSocketNotifier> notifier;
    int rounds = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (runProcess) {
            QProcess process;
            process.start(QStringLiteral("true"), {});
            process.waitForFinished();
        }
        std::lock_guard lock(g_mutex);
        notifier.reset();
        if (g_fd >= 0) ::close(g_fd);
        g_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        notifier = std::make_unique<QSocketNotifier>(g_fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
            std::lock_guard lock(g_mutex);
            std::uint64_t count = 0;
            (void)!::read(g_fd, &count, sizeof count);
        });
        if (++rounds == 200) {
            g_stop = true;
            app.quit();
        }
    });
    timer.start(5);
    app.exec();
    worker.join();
    return 0;
}
