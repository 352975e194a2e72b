#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace KelmControl {

// Turns SIGTERM and SIGINT into the quit that closing the window gives: the
// signal handler only writes a byte into a pipe, and the UI thread, woken by
// it, closes the window and leaves the event loop. One at a time per process;
// the previous handlers come back after the first signal and when it goes.
class AppQuitSignals : public QObject {
    Q_OBJECT
public:
    AppQuitSignals();
    ~AppQuitSignals() override;

    AppQuitSignals(const AppQuitSignals&) = delete;
    AppQuitSignals& operator=(const AppQuitSignals&) = delete;

    // The signals received so far.
    int Received() const { return m_received; }

private:
    void OnSignal();

    int m_received = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace KelmControl
