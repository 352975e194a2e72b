#pragma once

#include <QObject>

namespace KelmControl::View {

// A clockwise rotation in degrees that a control's painting applies to one of
// its visuals; found by name among the control's template parts.
class RotateTransform final : public QObject {
public:
    explicit RotateTransform(QObject* parent = nullptr) : QObject(parent) {}

    double Angle() const { return m_angle; }
    void SetAngle(double angle) { m_angle = angle; }

private:
    double m_angle = 0.0;
};

}  // namespace KelmControl::View
