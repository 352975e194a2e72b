#pragma once

#include <QBrush>
#include <QColor>
#include <QObject>
#include <QRect>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>

#include "View/AccessibleParts.h"
#include "View/LedFrameClock.h"

class QWidget;

namespace KelmControl::View {

// The four-LED input meter, painted into one plain widget of the markup: the
// four LEDs and their marks beneath. Each LED lights above its threshold; a
// level that lights the same LEDs costs a comparison, and a new step is the
// meter's state at once and painted at the next frame of the LedFrameClock,
// the LEDs that changed alone. Reads to assistive technology as a progress
// bar of lit LEDs with its step in words ("Above −6 dB"), the text made only
// when read. A new step is told to assistive technology at most
// ANNOUNCEMENTS_PER_SECOND times a second: a meter moves on nearly every
// status, and a screen reader that hears it ten times a second per panel
// says nothing else; the step it tells is always the one shown then.
class InputMeter final : public QObject,
                         public AccessibleParts::ValueSource,
                         private LedFrameClock::Client {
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
        QBrush off;
        QBrush on;
    };

    // Lights no LED. `meter` is a plain widget with no children; it stands
    // on `surface` and takes its marks' font and colour from its own.
    InputMeter(QWidget* meter, const QColor& surface, const std::array<Led, 4>& leds);
    InputMeter(const InputMeter&) = delete;
    InputMeter& operator=(const InputMeter&) = delete;
    ~InputMeter() override;

    // The meter that paints `meter`, or null.
    static InputMeter* Of(const QWidget* meter);

    // True if any LED changed.
    bool Show(std::uint32_t level);
    // How many LEDs are lit.
    int Lit() const { return m_lit; }
    // What LED `index` (0 to 3, from -12 dB) shows now.
    const QBrush& Fill(int index) const;
    // Where LED `index` is painted, in the meter's coordinates.
    QRect LedRect(int index) const;
    // The level as words, for assistive technology: "Above −6 dB".
    QString LevelText() const;

    double Value() const override { return m_lit; }
    QString Text() const override { return LevelText(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration ANNOUNCEMENT_SPACING =
        std::chrono::milliseconds(1000 / ANNOUNCEMENTS_PER_SECOND);

    // Where each LED and its mark go, from the meter's font.
    void Arrange();
    void Paint(const QRegion& region);
    void RequestFrame();
    // Tells the step shown now, unless it is the one told last; too soon
    // after the last, it waits for a later frame.
    void Announce();
    void OnFrame() override;

    QWidget* m_meter;
    QColor m_surface;
    std::array<Led, 4> m_leds;
    std::array<QRect, 4> m_ledRects{};
    std::array<QRect, 4> m_markRects{};
    int m_lit = 0;
    // The LEDs last painted lit, one bit each: a frame repaints those whose
    // bit differs from what they show.
    unsigned m_painted = 0;
    // False once a frame found the meter out of view, until Qt paints it
    // again as it comes into view.
    bool m_maybeInView = false;
    bool m_frameAsked = false;
    int m_announced = 0;
    Clock::time_point m_lastAnnouncement{};
    bool m_announcementWaits = false;
};

}  // namespace KelmControl::View
