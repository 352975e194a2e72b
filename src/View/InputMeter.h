#pragma once

#include <QBrush>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>

#include "View/AccessibleParts.h"
#include "View/LedFrameClock.h"

class QWidget;

namespace KelmControl::View {

class LedPainter;

// The four-LED input meter. Each LED lights above its threshold; a level
// that lights the same LEDs costs nothing, and only an LED whose state
// changes is repainted. Reads to assistive technology as a progress bar of
// lit LEDs with its step in words ("Above −6 dB"), the text made only when
// read. A new step is told to assistive technology at most
// ANNOUNCEMENTS_PER_SECOND times a second: a meter moves on nearly every
// status, and a screen reader that hears it ten times a second per panel
// says nothing else; the step it tells is always the one shown then.
class InputMeter final : public AccessibleParts::ValueSource, private LedFrameClock::Client {
public:
    // 2^23 x 10^((L - 18.5) / 20) for the marks -12, -6, 0 and +6 dB.
    static constexpr std::array<std::uint32_t, 4> THRESHOLDS{250432, 499677, 996987, 1989252};
    static constexpr std::array<const char*, 4> MARKS{"\u221212", "\u22126", "0", "+6"};
    static constexpr int ANNOUNCEMENTS_PER_SECOND = 4;

    // How many LEDs `level` lights: those whose threshold it is above.
    static int StepOf(std::uint32_t level);
    // The step as words, for assistive technology: "Below −12 dB", "Above −6 dB".
    static QString StepText(int lit);

    struct Led {
        QWidget* widget;
        QBrush off;
        QBrush on;
        int handle = -1;  // with the painter; found by the meter
    };

    // Lights no LED; `meter` holds the LEDs (attached to `painter`) and reads as the meter.
    InputMeter(QWidget* meter, LedPainter& painter, const std::array<Led, 4>& leds);
    InputMeter(const InputMeter&) = delete;
    InputMeter& operator=(const InputMeter&) = delete;
    // The panel deletes the meter's widget before this.
    ~InputMeter();

    // True if any LED changed.
    bool Show(std::uint32_t level);
    // How many LEDs are lit.
    int Lit() const { return m_lit; }
    // The level as words, for assistive technology: "Above −6 dB".
    QString LevelText() const;

    double Value() const override { return m_lit; }
    QString Text() const override { return LevelText(); }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration ANNOUNCEMENT_SPACING =
        std::chrono::milliseconds(1000 / ANNOUNCEMENTS_PER_SECOND);

    // Tells the step shown now, unless it is the one told last; too soon
    // after the last, it waits for a later frame.
    void Announce();
    void OnFrame() override;

    QWidget* m_meter;
    LedPainter& m_painter;
    std::array<Led, 4> m_leds;
    int m_lit = 0;
    int m_announced = 0;
    Clock::time_point m_lastAnnouncement{};
    bool m_waitingToAnnounce = false;
};

}  // namespace KelmControl::View
