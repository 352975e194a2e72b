#pragma once

#include <QObject>
#include <QTimer>
#include <vector>

namespace KelmControl::View {

class LedPainter;

// The one frame clock of the LEDs of every panel. A changed LED is repainted
// at the next frame, together with every other LED that changed meanwhile,
// and frames come at most FRAMES_PER_SECOND times a second: a meter that
// moves on every status costs the repaint manager one pass a frame, not one a
// status. A frame that finds nothing to paint stops the clock. UI thread only.
class LedFrameClock final : public QObject {
public:
    // A meter reads well at 10 to 30 frames a second; each frame costs the
    // repaint manager a pass and the X server a flush and a round trip.
    static constexpr int FRAMES_PER_SECOND = 20;

    // The application's clock, made on first use and owned by the application.
    static LedFrameClock& Instance();
    // Null once the application has let its clock go.
    static LedFrameClock* Existing();

    // `painter` has LEDs to repaint at the next frame.
    void Request(LedPainter* painter);
    void Forget(LedPainter* painter);
    // Whether a frame is still to come.
    bool IsRunning() const { return m_timer.isActive(); }

private:
    explicit LedFrameClock(QObject* parent);
    void Frame();

    QTimer m_timer;
    std::vector<LedPainter*> m_waiting;
};

}  // namespace KelmControl::View
