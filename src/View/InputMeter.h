#pragma once

#include <QBrush>
#include <QString>
#include <array>
#include <cstdint>

class QWidget;

namespace KelmControl::View {

// The four-LED input meter. Each LED lights above its threshold; only an LED
// whose state changes is repainted.
class InputMeter {
public:
    // 2^23 x 10^((L - 18.5) / 20) for the marks -12, -6, 0 and +6 dB.
    static constexpr std::array<std::uint32_t, 4> THRESHOLDS{250432, 499677, 996987, 1989252};
    static constexpr std::array<const char*, 4> MARKS{"\u221212", "\u22126", "0", "+6"};

    struct Led {
        QWidget* widget;
        QBrush off;
        QBrush on;
    };

    explicit InputMeter(const std::array<Led, 4>& leds) : m_leds(leds) {}

    // True if any LED changed.
    bool Show(std::uint32_t level);
    // How many LEDs are lit.
    int Lit() const;
    // The level as words, for assistive technology: "Above −6 dB".
    QString LevelText() const;

private:
    std::array<Led, 4> m_leds;
    std::array<bool, 4> m_on{};
};

}  // namespace KelmControl::View
