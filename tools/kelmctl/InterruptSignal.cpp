#include "InterruptSignal.h"

#include <qcorosignal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <memory>

namespace KelmControl::Tools::InterruptSignal {

namespace {

// The handler may only write to a descriptor and set a flag; the notifier
// reads the descriptor on the main thread.
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_caught = 0;

void OnSignal(int signal) {
    if (g_caught == 0) g_caught = signal;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
}

// QSocketNotifier::activated carries a QPrivateSignal, which QCoro's signal
// awaiter binds to a null reference (undefined behaviour); this relays it as
// a plain signal, as does the timer of Sleep.
class Relay : public QObject {
    Q_OBJECT
public:
    explicit Relay(int fd) : m_notifier(fd, QSocketNotifier::Read) {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this, fd] {
            char byte = 0;
            [[maybe_unused]] const auto read = ::read(fd, &byte, 1);
            emit Arrived();
        });
    }
signals:
    void Arrived();

private:
    QSocketNotifier m_notifier;
};

Relay* g_relay = nullptr;

class Sleeper : public QObject {
    Q_OBJECT
public:
    explicit Sleeper(std::chrono::milliseconds duration) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { emit Done(); });
        if (g_relay) connect(g_relay, &Relay::Arrived, this, [this] { emit Done(); });
        m_timer.start(duration);
    }
signals:
    void Done();

private:
    QTimer m_timer;
};

}  // namespace

void Catch() {
    if (g_relay) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
    // Lives as long as the process: a signal may come at any moment.
    g_relay = new Relay(g_pipe[0]);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

int Caught() { return g_caught; }

QCoro::Task<int> Wait() {
    Catch();
    while (g_caught == 0) co_await qCoro(g_relay, &Relay::Arrived);
    co_return g_caught;
}

QCoro::Task<int> Sleep(std::chrono::milliseconds duration) {
    if (g_caught != 0) co_return g_caught;
    const auto sleeper = std::make_unique<Sleeper>(duration);
    co_await qCoro(sleeper.get(), &Sleeper::Done);
    co_return g_caught;
}

}  // namespace KelmControl::Tools::InterruptSignal

#include "InterruptSignal.moc"
