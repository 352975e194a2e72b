/*
 * Turns presses and releases of an inner QPushButton into an on/off state and paints that button
 * itself. Both signals arrive in Button_Click, which works out the new state from the mode;
 * SetMode and SetState can change it as well, and all three end in Raise, which stores it and
 * emits Changed. Painting is separate: eventFilter catches the inner button's paint events and
 * PaintButton draws from the four gradient stops, which the markup or the colour setters fill. The
 * on/off state does not affect the drawing, only whether the button is held.
 */
#include "View/MultimodeButton.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "Platform/Clock.h"
#include "View/MarkupLoader.h"

namespace KelmControl::View {

using ViewModels::EButtonMode;

namespace {

const QColor CAPTION(0x1d, 0x20, 0x24);
// The edges are translucent black, so they darken whatever gradient lies beneath instead of
// needing a colour of their own for each button.
const QColor EDGE(0, 0, 0, 110);
const QColor LOWER_EDGE(0, 0, 0, 150);
const QColor HELD_EDGE(0, 0, 0, 170);
constexpr double RADIUS = 6;

}  // namespace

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
        // A missing property gives an invalid QVariant, and the stop then keeps its default colour
        // from the header.
        const QVariant value = content->property(names[i]);
        if (value.canConvert<QColor>() && value.value<QColor>().isValid()) {
            stops[i]->Color = value.value<QColor>();
        }
    }
    // PaintButton draws with the button's own font, so the spacing set here reaches the painted
    // caption.
    QFont font = button->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    button->setFont(font);
    button->installEventFilter(this);
    // Focus given to this widget goes to the inner button, whose hasFocus decides on the focus
    // ring.
    setFocusProxy(button);
    connect(button, &QPushButton::pressed, this, &MultimodeButton::Button_Click);
    connect(button, &QPushButton::released, this, &MultimodeButton::Button_Click);
}

// The two signals carry nothing to tell them apart, so m_clickMode holds which is due next. It
// flips before the switch, whatever the mode, or press and release would swap roles after a mode
// change.
void MultimodeButton::Button_Click() {
    const bool isPress = m_clickMode == EClickMode::Press;
    m_clickMode = isPress ? EClickMode::Release : EClickMode::Press;
    bool newState = m_state;
    switch (m_mode) {
        case EButtonMode::Intelligent:
            if (isPress) {
                newState = !m_state;
                // The press already toggles; the release only decides whether that lasts. From
                // off, a press at tick 5000 switches on; a release at 5300 leaves it on, one at
                // 6200 switches it off. The unsigned 32-bit difference survives a counter wrap:
                // 0xFFFFFF00 to 0x00000300 is 1024 ticks.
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
            // The fixed modes set their state again on each click, which undoes a different value
            // given through SetState.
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
            // AlwaysOn and Cough are on without being pressed, so that state is not carried over;
            // coming from Latching, it is.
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
    // The mode is stored before Raise, so a slot on Changed that asks for Mode() gets the new one.
    m_mode = mode;
    Raise(newState);
}

void MultimodeButton::SetState(bool state) { Raise(state); }

// Only real changes are announced, so a slot that answers with SetState of the same value starts
// no loop. The state is stored first, and State() is already right inside the slot.
void MultimodeButton::Raise(bool newState) {
    if (newState == m_state) return;
    m_state = newState;
    emit Changed(this, newState);
}

void MultimodeButton::SetColorLight(const QColor& colour) {
    g1.Color = colour;
    g4.Color = colour;
    button->update();
}

void MultimodeButton::SetColorDark(const QColor& colour) {
    g2.Color = colour;
    g3.Color = colour;
    button->update();
}

QString MultimodeButton::Caption() const { return button->text(); }

void MultimodeButton::SetCaption(const QString& caption) { button->setText(caption); }

bool MultimodeButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched != button || event->type() != QEvent::Paint)
        return QWidget::eventFilter(watched, event);
    PaintButton();
    // Returning true stops the event here; otherwise QPushButton would paint its own look over
    // this one.
    return true;
}

void MultimodeButton::PaintButton() {
    QPainter p(button);
    p.setRenderHint(QPainter::Antialiasing);
    const bool held = button->isDown();
    // The half-pixel inset puts a 1-pixel pen on whole pixels: a button 80 wide gets edges at 0.5
    // and 79.5, which fill the first and last column.
    const QRectF outer = QRectF(button->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Raised: light above, dark below; held, the other way round.
    const GradientStop& top = held ? g3 : g1;
    const GradientStop& bottom = held ? g4 : g2;
    QLinearGradient fill(outer.topLeft(), outer.bottomLeft());
    fill.setColorAt(top.Offset, top.Color);
    fill.setColorAt(bottom.Offset, bottom.Color);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(outer, RADIUS, RADIUS);
    p.setBrush(Qt::NoBrush);
    if (button->hasFocus()) {
        p.setPen(QPen(button->palette().color(QPalette::Highlight), 2.0));
        // Another half pixel in, because the 2-pixel ring would otherwise be cut off at the
        // widget's border.
        p.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), RADIUS, RADIUS);
    } else {
        p.setPen(QPen(held ? HELD_EDGE : EDGE, 1.0));
        p.drawRoundedRect(outer, RADIUS, RADIUS);
        if (!held) {
            p.setPen(QPen(LOWER_EDGE, 1.0));
            // Stops short of the rounded corners: at a width of 80 it runs from 6.5 to 73.5.
            p.drawLine(QPointF(outer.left() + RADIUS, outer.bottom()),
                       QPointF(outer.right() - RADIUS, outer.bottom()));
        }
    }
    p.setPen(CAPTION);
    p.setFont(button->font());
    // Held, the caption sinks by a pixel.
    p.drawText(button->rect().translated(0, held ? 1 : 0), Qt::AlignCenter, button->text());
}

}  // namespace KelmControl::View
