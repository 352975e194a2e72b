#include "View/UnitNames.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include "Platform/CompositeFormat.h"
#include "Platform/ResourceLoader.h"

namespace KelmControl::View {

UnitNames::UnitNames(QWidget* root, const QList<QWidget*>& parts) : m_root(root) {
    for (QWidget* part : parts) Add(part);
    Collect();
}

void UnitNames::Add(QWidget* control) {
    m_own.insert(control, OwnName(control));
    m_controls.append(control);
}

QList<QWidget*> UnitNames::Collect() {
    QList<QWidget*> added;
    if (!m_root) return added;
    for (QWidget* control : m_root->findChildren<QWidget*>()) {
        // A list's popup is a window of its own, its entries no controls of the panel.
        if (control->focusPolicy() == Qt::NoFocus || control->window() != m_root->window() ||
            m_own.contains(control))
            continue;
        Add(control);
        added.append(control);
    }
    return added;
}

QString UnitNames::OwnName(const QWidget* control) {
    if (!control->accessibleName().isEmpty()) return control->accessibleName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return QString(button->text()).remove(QLatin1Char('&'));
    // A box is named after the label it is the buddy of.
    if (const QWidget* top = control->window()) {
        for (const QLabel* label : top->findChildren<QLabel*>()) {
            if (label->buddy() == control) return QString(label->text()).remove(QLatin1Char('&'));
        }
    }
    return {};
}

void UnitNames::Show(const QString& unit) {
    const QList<QWidget*> added = Collect();
    if (unit == m_unit) {
        for (QWidget* control : added) Apply(control);
        return;
    }
    m_unit = unit;
    for (const QPointer<QWidget>& control : m_controls)
        if (control) Apply(control);
}

void UnitNames::SetOwnName(QWidget* control, const QString& name) {
    if (!m_own.contains(control)) return;
    m_own[control] = name;
    Apply(control);
}

void UnitNames::Apply(QWidget* control) const {
    const QString own = m_own.value(control);
    const QString name =
        m_unit.isEmpty() || own.isEmpty()
            ? own
            : Platform::FormatComposite(
                  Platform::ResourceLoader::GetString(QStringLiteral("UnitControlName")),
                  {own, m_unit});
    if (control->accessibleName() != name) control->setAccessibleName(name);
}

}  // namespace KelmControl::View
