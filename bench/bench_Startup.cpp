// From exec to the first top-level window mapped on the X display, and the
// program's resident memory then, for the application against a minimal Qt
// Widgets program, alternating runs. Usage (DISPLAY set, an X server running):
//   bench_Startup RUNS -- APP ARGS... -- BASELINE ARGS...
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/Figure.h"
#include "support/ProcStats.h"

using namespace KelmBench;

namespace {

// One run's figures: milliseconds from just before fork until the first map is seen, resident
// memory read right after that, and resident memory about a second later.
struct Start {
    double ms = 0;
    double residentMb = 0;
    double settledMb = 0;
};

// Runs the program until its first window is mapped; false on a timeout.
bool RunOnce(Display* display, const std::vector<char*>& command, Start& start) {
    XSync(display, True);  // drop what earlier runs left
    // The clock starts before fork, so process creation and exec are part of the figure.
    const std::int64_t t0 = NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(command[0], command.data());
        // _exit skips the exit handlers and stdio buffers the child copied from the parent. The
        // parent notices the early end in its polling loop, so a failed exec does not wait out the
        // 20 s.
        _exit(127);
    }
    bool mapped = false;
    while (!mapped && NowNs() - t0 < 20'000'000'000) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // Override-redirect windows, such as menus and tooltips, bypass the window manager and
            // do not count as the first window.
            if (event.type == MapNotify && !event.xmap.override_redirect) mapped = true;
        }
        if (!mapped) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return false;
            usleep(200);
        }
    }
    start.ms = (NowNs() - t0) / 1e6;
    start.residentMb = ResidentKb(pid) / 1024.0;
    usleep(1000 * 1000);
    start.settledMb = ResidentKb(pid) / 1024.0;
    kill(pid, SIGTERM);
    int status = 0;
    // SIGTERM gets up to 100 polls of 20 ms, about 2 s. Once this loop has reaped the child, the
    // next waitpid returns -1 rather than 0, so SIGKILL goes only to a child that is still
    // running.
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(20000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return mapped;
}

// Sorts its own copy, so the caller's order stays. An even count yields the upper middle value: 1,
// 2, 3, 4 gives index 2, which is 3.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s RUNS -- APP ARGS... -- BASELINE ARGS...\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    std::vector<char*> app, baseline;
    // Index 2 holds the first "--", so the application's words start at 3; the loop stops on the
    // second "--" and the next one steps over it.
    int i = 3;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) app.push_back(argv[i]);
    for (++i; i < argc; ++i) baseline.push_back(argv[i]);
    // execvp needs a null pointer after the last argument.
    app.push_back(nullptr);
    baseline.push_back(nullptr);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench: no X display\n");
        return 2;
    }
    // Map events of the root's children reach this connection only once they are selected, so this
    // comes before the first run.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    std::vector<double> appMs, appMb, appSettled, baseMs, baseMb, baseSettled;
    for (int run = 0; run < runs; ++run) {
        Start s;
        if (!RunOnce(display, baseline, s)) {
            std::fprintf(stderr, "bench: the minimal program showed no window\n");
            return 1;
        }
        baseMs.push_back(s.ms);
        baseMb.push_back(s.residentMb);
        baseSettled.push_back(s.settledMb);
        if (!RunOnce(display, app, s)) {
            std::fprintf(stderr, "bench: the application showed no window\n");
            return 1;
        }
        appMs.push_back(s.ms);
        appMb.push_back(s.residentMb);
        appSettled.push_back(s.settledMb);
    }
    const double ms = Median(appMs), baseMsMedian = Median(baseMs);
    // A missed goal only prints "short", and the exit status stays 0; status 1 means that a run
    // showed no window.
    Report({"startup.exec_to_window", ms, baseMsMedian, "ms", "<= 1.20x",
            Ratio(ms, baseMsMedian) <= 1.2, 1});
    const double mb = Median(appMb), baseMbMedian = Median(baseMb);
    Report({"startup.resident_at_window", mb, baseMbMedian, "MB", "<= 1.30x",
            Ratio(mb, baseMbMedian) <= 1.3, 1});
    const double settled = Median(appSettled), baseSettledMedian = Median(baseSettled);
    Report({"startup.resident_1s_after", settled, baseSettledMedian, "MB", "<= 1.30x",
            Ratio(settled, baseSettledMedian) <= 1.3, 1});
    XCloseDisplay(display);
    return 0;
}
