#include "InterruptSignal.h"

#include <qcorosignal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace KelmControl::Tools::InterruptSignal {

namespace {

// The handler may only write to a descriptor; the notifier reads it on the main thread.
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
}

// QSocketNotifier::activated carries a QPrivateSignal, which QCoro's signal
// awaiter binds to a null reference (undefined behaviour); this relays it as
// a plain signal.
class Arrival : public QObject {
    Q_OBJECT
public:
    explicit Arrival(int fd) : m_notifier(fd, QSocketNotifier::Read) {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { emit Arrived(); });
    }
signals:
    void Arrived();

private:
    QSocketNotifier m_notifier;
};

}  // namespace

QCoro::Task<> Wait() {
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) co_return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    Arrival arrival(g_pipe[0]);
    co_await qCoro(&arrival, &Arrival::Arrived);
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(g_pipe[0], &byte, 1);
}

}  // namespace KelmControl::Tools::InterruptSignal

#include "InterruptSignal.moc"
