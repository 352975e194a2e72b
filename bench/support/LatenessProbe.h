#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>

namespace KelmBench {

// A precise timer on the thread that builds it, firing every few
// milliseconds; its worst lateness is how long the event loop was kept busy.
class LatenessProbe final : public QObject {
public:
    explicit LatenessProbe(int intervalMs = 5);
    void Reset();
    double WorstLatenessMs() const { return m_worstNs / 1e6; }

private:
    void Tick();

    QTimer m_timer;
    std::int64_t m_intervalNs;
    std::int64_t m_last = 0;
    std::int64_t m_worstNs = 0;
};

}  // namespace KelmBench
