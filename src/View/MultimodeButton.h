#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "ViewModels/EButtonMode.h"

class QPushButton;

namespace KelmControl::View {

// The on-screen counterpart of a unit's push button. Its mode turns presses
// and releases of the inner button into changes of an on/off state, each
// announced through Changed. The inner button is painted here (a raised
// gradient, sunk while held), not by a style sheet per button.
class MultimodeButton : public QWidget {
    Q_OBJECT
    // The inner button's caption; a plain Qt property so the markup sets it directly.
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    // Hold time from which an Intelligent press counts as momentary.
    static constexpr std::uint32_t HOLD_DELAY = 1000;

    explicit MultimodeButton(QWidget* parent = nullptr);

    ViewModels::EButtonMode Mode() const { return m_mode; }
    void SetMode(ViewModels::EButtonMode mode);
    bool State() const { return m_state; }
    void SetState(bool state);
    QColor ColorLight() const { return g1.Color; }
    void SetColorLight(const QColor& colour);
    QColor ColorDark() const { return g2.Color; }
    void SetColorDark(const QColor& colour);
    QString Caption() const;
    void SetCaption(const QString& caption);

signals:
    void Changed(KelmControl::View::MultimodeButton* sender, bool state);

private:
    // One colour stop of the button's two gradients.
    struct GradientStop {
        double Offset;
        QColor Color;
    };
    enum class EClickMode { Press, Release };

    void InitializeComponent();
    void Button_Click();
    void Raise(bool newState);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void PaintButton();

    std::uint32_t m_tickLastPress = 0;
    ViewModels::EButtonMode m_mode = ViewModels::EButtonMode::Momentary;
    bool m_state = false;
    // The first click of a press-and-release is the press.
    EClickMode m_clickMode = EClickMode::Press;

    QPushButton* button = nullptr;
    // Raised look g1 -> g2, sunk look g3 -> g4; g1 and g4 light, g2 and g3 dark.
    GradientStop g1{0.0, QColor(0xf4, 0xf5, 0xf7)};
    GradientStop g2{1.0, QColor(0xc9, 0xcd, 0xd3)};
    GradientStop g3{0.0, QColor(0xc9, 0xcd, 0xd3)};
    GradientStop g4{1.0, QColor(0xf4, 0xf5, 0xf7)};
};

}  // namespace KelmControl::View
