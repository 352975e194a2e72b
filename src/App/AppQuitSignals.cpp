#include "App/AppQuitSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "App/Window.h"

namespace KelmControl {

namespace {

constexpr std::array<int, 2> SIGNALS{SIGTERM, SIGINT};

// Written by the handler, read by the UI thread.
std::array<int, 2> g_pipe{-1, -1};
std::array<struct sigaction, SIGNALS.size()> g_previous{};

extern "C" void OnQuitSignal(int) {
    // Only async-signal-safe calls here.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

AppQuitSignals::AppQuitSignals() {
    if (g_pipe[0] >= 0) throw std::logic_error("AppQuitSignals: one at a time");
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pipe.data()) != 0) {
        throw std::runtime_error("AppQuitSignals: no socket pair");
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &AppQuitSignals::OnSignal);

    struct sigaction action {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < SIGNALS.size(); ++i) sigaction(SIGNALS[i], &action, &g_previous[i]);
}

AppQuitSignals::~AppQuitSignals() {
    for (std::size_t i = 0; i < SIGNALS.size(); ++i) sigaction(SIGNALS[i], &g_previous[i], nullptr);
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe = {-1, -1};
}

void AppQuitSignals::OnSignal() {
    std::array<char, 16> bytes{};
    for (ssize_t n; (n = ::read(g_pipe[0], bytes.data(), bytes.size())) > 0;)
        m_received += static_cast<int>(n);
    // A second signal, while the services stop, ends the process as before.
    for (std::size_t i = 0; i < SIGNALS.size(); ++i) sigaction(SIGNALS[i], &g_previous[i], nullptr);
    // As if the operator closed the window: it saves its state on the way.
    if (QWidget* window = Window::Current().Content()) window->close();
    QCoreApplication::quit();
}

}  // namespace KelmControl
