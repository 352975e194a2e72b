#pragma once

#include <QObject>
#include <QTimer>
#include <vector>

namespace KelmControl::View {

// The one frame clock of what shows a unit's state at a glance: the LEDs of
// every panel and the overview's tiles. A changed part is repainted at the
// next frame, together with every other part that changed meanwhile, and
// frames come at most FRAMES_PER_SECOND times a second: a meter that moves
// on every status costs the repaint manager one pass a frame, not one a
// status. A frame that finds nothing to paint stops the clock. UI thread only.
class LedFrameClock final : public QObject {
public:
    // A meter reads well at 10 to 30 frames a second; each frame costs the
    // repaint manager a pass and the X server a flush and a round trip.
    static constexpr int FRAMES_PER_SECOND = 20;

    // What asks for frames: it repaints what changed since its last frame.
    class Client {
    public:
        virtual void OnFrame() = 0;

    protected:
        ~Client() = default;
    };

    // The application's clock, made on first use and owned by the application.
    static LedFrameClock& Instance();
    // Null once the application has let its clock go.
    static LedFrameClock* Existing();

    // `client` has something to repaint at the next frame; asked again
    // during a frame, it is called at the one after.
    void Request(Client* client);
    void Forget(Client* client);
    // Whether a frame is still to come.
    bool IsRunning() const { return m_timer.isActive(); }

private:
    explicit LedFrameClock(QObject* parent);
    void Frame();

    QTimer m_timer;
    std::vector<Client*> m_waiting;
    // The frame's own list while it runs; swapped with m_waiting, so that a
    // steady flow of frames allocates nothing.
    std::vector<Client*> m_running;
};

}  // namespace KelmControl::View
