#pragma once

#include <QPointer>
#include <QWidget>

#include "Platform/PropertyChanged.h"
#include "View/RotateTransform.h"

namespace KelmControl::View {

// A knob the operator turns with the pointer (or the keys and the wheel). The
// value is the indicator's rotation in degrees: 0 points left (nine o'clock),
// angles grow clockwise, so up is 90, right 180 and down 270. Operator turns
// are announced through PropertyChanged("Value"); values set by code are
// clamped and shown but never announced.
//
// Near the centre one pixel decides between the two ends of the arc, so a
// press there only takes the focus, and pointer moves there change nothing;
// a drag that started there turns the knob by the pointer's movement once it
// leaves the centre, never to where it points. Shift or Ctrl held while
// dragging turns it at a tenth of the pointer's movement, and with an arrow
// key by a tenth of a step. The arrows and the Page keys step; no key jumps
// to an end.
class Dial : public QWidget, public Platform::INotifyPropertyChanged {
    Q_OBJECT

public:
    static constexpr const char* ValueProperty = "Value";
    static constexpr const char* MinimumProperty = "Minimum";
    static constexpr const char* MaximumProperty = "Maximum";
    static constexpr const char* KnobProperty = "Knob";
    static constexpr const char* FaceProperty = "Face";

    explicit Dial(QWidget* parent = nullptr);

    double Value() const { return m_value; }
    // Ignored while the operator drags the knob; never announced.
    void Value(double value);
    double Minimum() const { return m_minimum; }
    void SetMinimum(double minimum);
    double Maximum() const { return m_maximum; }
    void SetMaximum(double maximum);
    // Visuals for the template to present; the dial's own logic never reads them.
    QWidget* Knob() const { return m_knobVisual; }
    void SetKnob(QWidget* knob) { m_knobVisual = knob; }
    QWidget* Face() const { return m_faceVisual; }
    void SetFace(QWidget* face) { m_faceVisual = face; }

    // How the dial reads to assistive technology: Minimum to Maximum as
    // lowest to highest in the operator's unit, in steps of step.
    void SetScale(double lowest, double highest, double step, const QString& unit);
    double ScaleLowest() const { return m_scaleLowest; }
    double ScaleHighest() const { return m_scaleHighest; }
    double ScaleStep() const { return m_scaleStep; }
    QString ScaleUnit() const { return m_scaleUnit; }
    double ScaledValue() const;
    // The scaled value as its figure shows it, to SHOWN_STEP.
    double ShownScaledValue() const;
    static constexpr double SHOWN_STEP = 0.1;
    // A value set by assistive technology is the operator's: it is announced.
    void SetScaledValue(double value);

    // Read only, neither the pointer, the keys, the wheel nor assistive
    // technology turn it; values set by code are still shown.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_readOnly; }

    // False shows the face without indicator: there is no value to show.
    void SetValueShown(bool shown);
    bool ValueShown() const { return m_valueShown; }

    // Builds the template parts and connects them, once. Runs by itself when
    // the dial is first polished; a container that must see the dial's start
    // position before it subscribes calls it first. True if it ran now.
    bool ApplyTemplate();

    Platform::Event<Platform::PropertyChangedArgs>& PropertyChanged() override {
        return m_propertyChanged;
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Clamps to [Minimum, Maximum] (Minimum first), shows and stores the value.
    double SetValue(double value);
    // Pointer position in the knob's coordinates to an angle in (0, 360].
    double getAngle(QPointF point) const;
    // An operator-requested angle: outside the arc it goes to the end nearer
    // to the current value, never across the dead zone. Announces a change.
    void setPosition(double rotation);
    virtual void OnApplyTemplate();

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void BuildDefaultTemplate();
    void PlaceKnob();
    void ReleaseCapture();
    void Step(double steps);
    bool InCentre(QPointF point) const;
    // One pointer move while the knob is held.
    void DragTo(QPointF point, Qt::KeyboardModifiers modifiers);

    // How a drag follows the pointer: towards it, by its movement, or not yet.
    enum class EDrag { Towards, ByMovement, WaitingOutsideCentre };

    static constexpr int MAJOR_TICKS = 6;
    static constexpr int MINOR_PER_MAJOR = 3;
    static constexpr double SMALL_STEPS_PER_RANGE = 36.0;
    static constexpr double LARGE_STEPS_PER_RANGE = 6.0;
    // Share of the knob's radius in which the pointer's direction means nothing.
    static constexpr double CENTRE_ZONE = 0.4;
    static constexpr double FINE_RATE = 0.1;

    Platform::Event<Platform::PropertyChangedArgs> m_propertyChanged;
    double m_value = 0.0;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
    QPointer<QWidget> m_knobVisual;
    QPointer<QWidget> m_faceVisual;

    QWidget* knob = nullptr;
    RotateTransform* rotateTransform = nullptr;
    bool hasCapture = false;
    EDrag m_drag = EDrag::Towards;
    double m_lastAngle = 0.0;
    bool m_valueShown = true;
    bool m_readOnly = false;
    double m_scaleLowest = 0.0;
    double m_scaleHighest = 100.0;
    double m_scaleStep = 1.0;
    QString m_scaleUnit;
    bool m_templateApplied = false;
};

}  // namespace KelmControl::View
