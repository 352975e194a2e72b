#include "View/Dial.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Platform/Culture.h"
#include "View/AccessibleParts.h"

namespace KelmControl::View {

namespace {

constexpr double TWO_PI = 6.283185307179586;
constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

// A point at the given scale angle (0 = left, clockwise) and radius.
QPointF AtAngle(QPointF centre, double angle, double radius) {
    // The y term is subtracted because screen y grows downwards: angle 90 lands above the centre
    // and 180 to its right.
    const double a = angle / DEGREES_PER_RADIAN;
    return {centre.x() - std::cos(a) * radius, centre.y() - std::sin(a) * radius};
}

// The scale runs clockwise from the left; Qt's arcs run counter-clockwise from the right.
int ArcStart(double angle) { return static_cast<int>(std::lround((180.0 - angle) * 16.0)); }
// QPainter counts in sixteenths of a degree and takes negative spans as clockwise. A scale from 0
// to 270 starts at 180 * 16 = 2880 and spans -4320.
int ArcSpan(double from, double to) { return static_cast<int>(std::lround(-(to - from) * 16.0)); }

}  // namespace

Dial::Dial(QWidget* parent) : QWidget(parent) {
    // The factory has to know about dials before assistive technology asks for this one.
    AccessibleParts::Install();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void Dial::Value(double value) {
    // The operator's drag wins over the program.
    if (hasCapture) return;
    SetValue(value);
}

// Neither limit setter clamps the present value; the next SetValue or setPosition applies the new
// limits.
void Dial::SetMinimum(double minimum) {
    m_minimum = minimum;
    update();
}

void Dial::SetMaximum(double maximum) {
    m_maximum = maximum;
    update();
}

double Dial::SetValue(double value) {
    if (value < m_minimum) value = m_minimum;
    if (value > m_maximum) value = m_maximum;
    if (rotateTransform) rotateTransform->SetAngle(value);
    const bool changed = value != m_value;
    m_value = value;
    update();
    if (changed && m_valueShown && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, ShownScaledValue());
        QAccessible::updateAccessibility(&event);
    }
    return value;
}

// Turns a point in the knob's coordinates into a scale angle above 0 and up to 360. On a 100 by
// 100 knob, the top (50, 0) gives atan2 = -90 degrees, wrapped to 270, hence 90; the right edge
// (100, 50) gives 180. Exactly left gives 360, not 0.
double Dial::getAngle(QPointF point) const {
    const double w = knob ? knob->width() : width();
    const double h = knob ? knob->height() : height();
    const double dy = point.y() - h * 0.5;
    const double dx = w * 0.5 - point.x();
    double a = std::atan2(dy, dx);
    if (a < 0) a += TWO_PI;
    return 360.0 - a * DEGREES_PER_RADIAN;
}

// Changes how the angle is read, not the angle itself, so no repaint or notification follows.
void Dial::SetScale(double lowest, double highest, double step, const QString& unit) {
    m_scaleLowest = lowest;
    m_scaleHighest = highest;
    m_scaleStep = step;
    m_scaleUnit = unit;
}

// Linear map from angle to unit. With limits 30 and 330 and a scale of -60 to 10, angle 180 is
// halfway and gives -25.
double Dial::ScaledValue() const {
    const double range = m_maximum - m_minimum;
    // Equal limits would divide by zero.
    if (range == 0) return m_scaleLowest;
    return m_scaleLowest + (m_value - m_minimum) / range * (m_scaleHighest - m_scaleLowest);
}

double Dial::ShownScaledValue() const {
    const double scaled = ScaledValue();
    return Platform::Culture::ParseDecimal(Platform::Culture::FormatOneDecimal(scaled))
        .value_or(scaled);
}

void Dial::SetScaledValue(double value) {
    const double scale = m_scaleHighest - m_scaleLowest;
    if (scale == 0 || hasCapture || m_readOnly) return;
    value = std::clamp(value, std::min(m_scaleLowest, m_scaleHighest),
                       std::max(m_scaleLowest, m_scaleHighest));
    setPosition(m_minimum + (value - m_scaleLowest) / scale * (m_maximum - m_minimum));
}

void Dial::SetReadOnly(bool readOnly) {
    if (readOnly == m_readOnly) return;
    m_readOnly = readOnly;
    // A drag in progress ends where it is.
    if (readOnly) ReleaseCapture();
}

void Dial::SetValueShown(bool shown) {
    if (shown == m_valueShown) return;
    m_valueShown = shown;
    update();
}

// An angle in the gap between the limits goes to the end nearest the present value, not the
// pointer. With limits 45 and 315, a pointer at 350 gives 315 when the value is 300 but 45 when it
// is 100, so crossing the gap does not throw the value to the other end.
void Dial::setPosition(double rotation) {
    const double mid = (m_maximum + m_minimum) * 0.5;
    if (rotation < m_minimum) rotation = m_value <= mid ? m_minimum : m_maximum;
    if (rotation > m_maximum) rotation = m_value >= mid ? m_maximum : m_minimum;
    // Dragging on against an end stop repeats the same value; listeners hear nothing of it.
    if (rotation == m_value) return;
    // Stored before the notification, so a handler that reads the dial gets the new value.
    SetValue(rotation);
    m_propertyChanged.Raise(this, Platform::MakePropertyChangedArgs(QStringLiteral("Value")));
}

bool Dial::ApplyTemplate() {
    if (m_templateApplied) return false;
    // Set before the work, so a nested call cannot build the parts twice.
    m_templateApplied = true;
    OnApplyTemplate();
    return true;
}

// Creates only what is missing: direct children already carrying these names are used in place of
// the defaults.
void Dial::BuildDefaultTemplate() {
    if (!findChild<QWidget*>(QStringLiteral("Knob"), Qt::FindDirectChildrenOnly)) {
        auto* area = new QWidget(this);
        area->setObjectName(QStringLiteral("Knob"));
        // Takes the pointer; the dial paints what it covers.
        area->setAttribute(Qt::WA_NoSystemBackground);
        // Button-less moves must arrive too, to notice a release that went elsewhere.
        area->setMouseTracking(true);
        area->show();
    }
    if (!findChild<RotateTransform*>(QStringLiteral("DialValue"), Qt::FindDirectChildrenOnly)) {
        (new RotateTransform(this))->setObjectName(QStringLiteral("DialValue"));
    }
}

void Dial::OnApplyTemplate() {
    BuildDefaultTemplate();
    knob = findChild<QWidget*>(QStringLiteral("Knob"), Qt::FindDirectChildrenOnly);
    rotateTransform =
        findChild<RotateTransform*>(QStringLiteral("DialValue"), Qt::FindDirectChildrenOnly);
    if (!knob || !rotateTransform) {
        throw std::logic_error("Dial template lacks its \"Knob\" area or \"DialValue\" rotation");
    }
    // Takes over a value set before the rotation existed.
    rotateTransform->SetAngle(m_value);
    PlaceKnob();
    // A lower limit inside the circle becomes the starting position, replacing an earlier value
    // and notifying listeners if it differs.
    if (m_minimum > 0 && m_minimum < 360) setPosition(m_minimum);
    // Installed last, so no pointer event is handled before both parts are in place.
    knob->installEventFilter(this);
}

bool Dial::event(QEvent* event) {
    // The toolkit applies a control's template before its first layout.
    if (event->type() == QEvent::Polish) ApplyTemplate();
    // The focus ring is drawn in paintEvent, so gaining or losing focus needs a repaint.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
    return QWidget::event(event);
}

void Dial::ReleaseCapture() {
    // The grab may already belong to another widget, which must keep it; the drag flag is cleared
    // in either case.
    if (knob && QWidget::mouseGrabber() == knob) knob->releaseMouse();
    hasCapture = false;
}

bool Dial::eventFilter(QObject* watched, QEvent* event) {
    if (watched != knob) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            // Read only, a press takes the focus and nothing else.
            if (m_readOnly) {
                setFocus(Qt::MouseFocusReason);
                return true;
            }
            hasCapture = true;
            setFocus(Qt::MouseFocusReason);
            m_lastAngle = getAngle(mouse->position());
            if (InCentre(mouse->position())) {
                m_drag = EDrag::WaitingOutsideCentre;
            } else if (mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
                m_drag = EDrag::ByMovement;
            } else {
                m_drag = EDrag::Towards;
                setPosition(m_lastAngle);
            }
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!hasCapture) return false;
            // A release that never reached us ends the drag rather than freezing it.
            if (!(mouse->buttons() & Qt::LeftButton)) {
                ReleaseCapture();
                return false;
            }
            DragTo(mouse->position(), mouse->modifiers());
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
            ReleaseCapture();
            return true;
        // The ways a widget loses the pointer while it is held.
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
        case QEvent::WindowBlocked:
            ReleaseCapture();
            return false;
        default:
            return false;
    }
}

bool Dial::InCentre(QPointF point) const {
    const double w = knob ? knob->width() : width();
    const double h = knob ? knob->height() : height();
    const double radius = std::min(w, h) * 0.5;
    // The zone is a share of the radius, so it grows with the knob.
    return std::hypot(point.x() - w * 0.5, point.y() - h * 0.5) < radius * CENTRE_ZONE;
}

// Moves the dial according to the drag mode: Towards follows the pointer's angle, ByMovement adds
// the angle travelled since the last event, and WaitingOutsideCentre holds still until the pointer
// leaves the centre. A Towards drag that crosses the centre keeps its mode and goes to the pointer
// when it comes out.
void Dial::DragTo(QPointF point, Qt::KeyboardModifiers modifiers) {
    const double angle = getAngle(point);
    if (InCentre(point)) {
        // Coming out again, the drag goes on from wherever the pointer leaves.
        if (m_drag == EDrag::ByMovement) m_drag = EDrag::WaitingOutsideCentre;
        m_lastAngle = angle;
        return;
    }
    const bool fine = modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
    if (m_drag == EDrag::WaitingOutsideCentre) {
        // The first point outside serves as the reference, so leaving the centre causes no jump.
        m_drag = EDrag::ByMovement;
        m_lastAngle = angle;
        return;
    }
    if (m_drag == EDrag::Towards && !fine) {
        m_lastAngle = angle;
        setPosition(angle);
        return;
    }
    // Once fine, the rest of the drag follows the movement, so letting go of
    // the modifier does not jump to the pointer.
    m_drag = EDrag::ByMovement;
    // Takes the short way round the 360 mark: from 350 to 10 the raw difference is -340, which
    // becomes 20.
    double delta = angle - m_lastAngle;
    if (delta > 180.0) delta -= 360.0;
    if (delta <= -180.0) delta += 360.0;
    m_lastAngle = angle;
    const double lowest = std::min(m_minimum, m_maximum);
    const double highest = std::max(m_minimum, m_maximum);
    // Clamped here so that a movement past a limit stops at that limit; setPosition could
    // otherwise choose the opposite end.
    setPosition(std::clamp(m_value + delta * (fine ? FINE_RATE : 1.0), lowest, highest));
}

// Steps are shares of the range, so the same number of key presses crosses a narrow or a wide
// dial. Fractions are allowed, for fine steps.
void Dial::Step(double steps) {
    const double range = m_maximum - m_minimum;
    if (range <= 0 || steps == 0) return;
    setPosition(std::clamp(m_value + steps * range / SMALL_STEPS_PER_RANGE, m_minimum, m_maximum));
}

// No key jumps to an end: on air, one stray key must not take the gain from
// one end of its range to the other.
void Dial::keyPressEvent(QKeyEvent* event) {
    if (m_readOnly) {
        QWidget::keyPressEvent(event);
        return;
    }
    const double large = SMALL_STEPS_PER_RANGE / LARGE_STEPS_PER_RANGE;
    // With the fine modifier an arrow moves a tenth of a step.
    const double small =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier) ? FINE_RATE : 1.0;
    switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Up:
            Step(small);
            break;
        case Qt::Key_Left:
        case Qt::Key_Down:
            Step(-small);
            break;
        case Qt::Key_PageUp:
            Step(large);
            break;
        case Qt::Key_PageDown:
            Step(-large);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void Dial::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / 120;
    // Scrolling the page past the knob must not change the gain on air.
    if (notches == 0 || !hasFocus() || m_readOnly) {
        event->ignore();
        return;
    }
    Step(notches);
    event->accept();
}

QSize Dial::sizeHint() const { return {112, 112}; }
QSize Dial::minimumSizeHint() const { return {72, 72}; }

void Dial::PlaceKnob() {
    if (!knob) return;
    // The largest centred square keeps the knob's centre and radius in line with the painted
    // circle, which getAngle and InCentre rely on.
    const int side = std::min(width(), height());
    knob->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
}

void Dial::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceKnob();
}

void Dial::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A knob that cannot be turned looks faded as a whole.
    const double base = isEnabled() ? 1.0 : 0.45;
    p.setOpacity(base);
    // Lengths below are mostly shares of this side, so the drawing scales with the widget; the
    // minimum pen widths keep lines visible when it is small.
    const double side = std::min(width(), height());
    const QPointF c(width() / 2.0, height() / 2.0);
    const double outer = side / 2.0 - 2.0;
    // Without a positive range there is no scale to draw, and the cap appears alone.
    const bool hasArc = m_maximum > m_minimum;
    const QPalette& pal = palette();
    const QColor accent = pal.color(QPalette::Highlight);
    const QColor tickColour = pal.color(QPalette::WindowText);

    // Face: the scale between the limits.
    if (hasArc) {
        const double range = m_maximum - m_minimum;
        const int steps = MAJOR_TICKS * MINOR_PER_MAJOR;
        // Runs up to and including the last step, so both limits get a tick, and both are major
        // ones.
        for (int i = 0; i <= steps; ++i) {
            const bool major = i % MINOR_PER_MAJOR == 0;
            const double a = m_minimum + range * i / steps;
            QPen pen(tickColour, major ? std::max(1.5, side / 60.0) : std::max(1.0, side / 110.0));
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            // Each tick's opacity is multiplied by the base, or a disabled dial would show its
            // ticks at full strength.
            p.setOpacity(base * (major ? 0.85 : 0.45));
            p.drawLine(AtAngle(c, a, outer),
                       AtAngle(c, a, outer - (major ? side * 0.085 : side * 0.05)));
        }
        p.setOpacity(base);
        const double trackRadius = outer - side * 0.125;
        const QRectF track(c.x() - trackRadius, c.y() - trackRadius, 2 * trackRadius,
                           2 * trackRadius);
        QPen trackPen(pal.color(QPalette::Mid), std::max(2.0, side / 32.0));
        trackPen.setCapStyle(Qt::RoundCap);
        p.setPen(trackPen);
        p.drawArc(track, ArcStart(m_minimum), ArcSpan(m_minimum, m_maximum));
        // The accent arc covers the part already turned, painted over the track with the same pen;
        // at the lower limit its round cap would leave a dot.
        if (m_valueShown && m_value > m_minimum) {
            trackPen.setColor(accent);
            p.setPen(trackPen);
            p.drawArc(track, ArcStart(m_minimum), ArcSpan(m_minimum, m_value));
        }
    }

    // Knob: a machined cap with a shadow and an indicator line.
    const double r = outer - side * 0.19;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    // Drawn slightly lower and before the cap, so just its lower rim shows as a shadow.
    p.drawEllipse(c + QPointF(0, side * 0.015), r, r);
    QLinearGradient body(c.x(), c.y() - r, c.x(), c.y() + r);
    body.setColorAt(0.0, QColor(0x6a, 0x70, 0x78));
    body.setColorAt(1.0, QColor(0x25, 0x29, 0x2e));
    p.setBrush(body);
    p.drawEllipse(c, r, r);
    QLinearGradient cap(c.x(), c.y() - r, c.x(), c.y() + r);
    cap.setColorAt(0.0, QColor(0x44, 0x49, 0x50));
    cap.setColorAt(1.0, QColor(0x33, 0x37, 0x3d));
    p.setBrush(cap);
    p.drawEllipse(c, r * 0.86, r * 0.86);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accent, std::max(1.0, side / 90.0)));
        p.drawEllipse(c, r + side * 0.02, r + side * 0.02);
    }

    if (rotateTransform && m_valueShown) {
        p.save();
        p.translate(c);
        // The line below is drawn pointing left, where the scale has its zero, and painter
        // rotation is clockwise on screen, so the angle can be used unchanged.
        p.rotate(rotateTransform->Angle());
        QPen line(Qt::white, std::max(2.0, side / 28.0));
        line.setCapStyle(Qt::RoundCap);
        p.setPen(line);
        p.drawLine(QPointF(-r * 0.30, 0), QPointF(-r * 0.78, 0));
        p.restore();
    }
}

}  // namespace KelmControl::View
