#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace KelmControl::Tests {

// The end-to-end tests run in the app host (host 1) of a network lab made by
// tests/EndToEnd/lab/lab.sh; the simulated units live in the other hosts.
namespace E2eLab {

constexpr int APP_HOST = 1;
// How many hosts a test's lab has: the app and two for simulated units.
constexpr int HOSTS = 3;

// Runs the test body once per DNS-SD back end, each time in a fresh lab
// (with avahi-daemon in every host for "daemon", with none for "embedded").
// Where the lab cannot be built (not root, no `ip netns`), runs the body once
// with SkipReason() set and returns 77, which CTest reports as skipped.
int Main(int argc, char* argv[], const std::function<int(int, char*[])>& body);

// Why the tests cannot run here; empty inside a lab.
QString SkipReason();
// "daemon" or "embedded".
QString Backend();
bool BackendIsDaemon();

// The first address of a host (10.77.0.(10 + host)).
QString HostAddress(int host);
// A further address in the lab for a host, 10.77.0.(100 + n).
QString ExtraAddress(int n);
bool AddAddress(int host, const QString& address);
bool StartDaemon(int host);
bool StopDaemon(int host);

// This test's lab, as lab.sh names it.
QString Prefix();
// Runs lab.sh with the arguments (its command first); true when it succeeded.
bool RunLab(const QStringList& arguments);

// The program and arguments that run `command` in a lab host.
QString ExecProgram();
QStringList ExecArguments(int host, const QStringList& command);
// The simulator built with the tests.
QString SimulatorPath();

}  // namespace E2eLab
}  // namespace KelmControl::Tests
