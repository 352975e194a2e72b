#include "View/MultimodeButton.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "Platform/Clock.h"
#include "View/MarkupLoader.h"

namespace KelmControl::View {

using ViewModels::EButtonMode;

MultimodeButton::MultimodeButton(QWidget* parent) : QWidget(parent) { InitializeComponent(); }

void MultimodeButton::InitializeComponent() {
    QWidget* content = MarkupLoader::LoadMarkup(QStringLiteral("MultimodeButton"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    button = content->findChild<QPushButton*>(QStringLiteral("button"));
    if (!button) throw std::runtime_error("MultimodeButton markup has no push button \"button\"");
    GradientStop* stops[] = {&g1, &g2, &g3, &g4};
    const char* names[] = {"g1", "g2", "g3", "g4"};
    for (int i = 0; i < 4; ++i) {
        const QVariant value = content->property(names[i]);
        if (value.canConvert<QColor>() && value.value<QColor>().isValid()) {
            stops[i]->Color = value.value<QColor>();
        }
    }
    m_baseStyle = button->styleSheet();
    ApplyGradients();
    setFocusProxy(button);
    connect(button, &QPushButton::pressed, this, &MultimodeButton::Button_Click);
    connect(button, &QPushButton::released, this, &MultimodeButton::Button_Click);
}

void MultimodeButton::Button_Click() {
    const bool isPress = m_clickMode == EClickMode::Press;
    m_clickMode = isPress ? EClickMode::Release : EClickMode::Press;
    bool newState = m_state;
    switch (m_mode) {
        case EButtonMode::Intelligent:
            if (isPress) {
                newState = !m_state;
                m_tickLastPress = Platform::Clock::Ticks();
            } else if (static_cast<std::uint32_t>(Platform::Clock::Ticks() - m_tickLastPress) >=
                       HOLD_DELAY) {
                newState = false;
            }
            break;
        case EButtonMode::Momentary:
            newState = isPress;
            break;
        case EButtonMode::Latching:
            if (isPress) newState = !m_state;
            break;
        case EButtonMode::Cough:
            newState = !isPress;
            break;
        case EButtonMode::AlwaysOn:
            newState = true;
            break;
        case EButtonMode::AlwaysOff:
            newState = false;
            break;
        default:
            break;
    }
    Raise(newState);
}

void MultimodeButton::SetMode(EButtonMode mode) {
    if (mode == m_mode) return;
    bool newState = m_state;
    switch (mode) {
        case EButtonMode::Intelligent:
            if (m_mode == EButtonMode::AlwaysOn || m_mode == EButtonMode::Cough) newState = false;
            break;
        case EButtonMode::Momentary:
            newState = false;
            break;
        case EButtonMode::Latching:
            break;
        case EButtonMode::Cough:
            newState = true;
            break;
        case EButtonMode::AlwaysOn:
            newState = true;
            break;
        case EButtonMode::AlwaysOff:
            newState = false;
            break;
        default:
            break;
    }
    m_mode = mode;
    Raise(newState);
}

void MultimodeButton::SetState(bool state) { Raise(state); }

void MultimodeButton::Raise(bool newState) {
    if (newState == m_state) return;
    m_state = newState;
    emit Changed(this, newState);
}

void MultimodeButton::SetColorLight(const QColor& colour) {
    g1.Color = colour;
    g4.Color = colour;
    ApplyGradients();
}

void MultimodeButton::SetColorDark(const QColor& colour) {
    g2.Color = colour;
    g3.Color = colour;
    ApplyGradients();
}

QString MultimodeButton::Caption() const { return button->text(); }

void MultimodeButton::SetCaption(const QString& caption) { button->setText(caption); }

void MultimodeButton::ApplyGradients() {
    const auto gradient = [](const GradientStop& a, const GradientStop& b) {
        return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:%1 %2, stop:%3 %4)")
            .arg(a.Offset)
            .arg(a.Color.name(QColor::HexArgb))
            .arg(b.Offset)
            .arg(b.Color.name(QColor::HexArgb));
    };
    button->setStyleSheet(m_baseStyle + QStringLiteral("\nQPushButton { background: %1; }"
                                                       "\nQPushButton:pressed { background: %2; }")
                                            .arg(gradient(g1, g2), gradient(g3, g4)));
}

}  // namespace KelmControl::View
