#include "View/AccessibleParts.h"

#include <QAccessibleWidget>
#include <QWidget>

#include "Platform/Culture.h"
#include "View/Dial.h"

namespace KelmControl::View {

namespace {

constexpr const char* ROLE_PROPERTY = "kelmAccessibleRole";
constexpr const char* SOURCE_PROPERTY = "kelmAccessibleSource";
constexpr const char* LOWEST_PROPERTY = "kelmAccessibleLowest";
constexpr const char* HIGHEST_PROPERTY = "kelmAccessibleHighest";

class DialAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit DialAccessible(Dial* dial) : QAccessibleWidget(dial, QAccessible::Dial) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Value) return QAccessibleWidget::text(t);
        if (!dial()->ValueShown()) return {};
        const QString figure = Platform::Culture::FormatOneDecimal(dial()->ScaledValue());
        return dial()->ScaleUnit().isEmpty() ? figure
                                             : figure + QLatin1Char(' ') + dial()->ScaleUnit();
    }
    QVariant currentValue() const override {
        return dial()->ValueShown() ? QVariant(dial()->ScaledValue()) : QVariant();
    }
    void setCurrentValue(const QVariant& value) override {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok) dial()->SetScaledValue(v);
    }
    QVariant maximumValue() const override { return dial()->ScaleHighest(); }
    QVariant minimumValue() const override { return dial()->ScaleLowest(); }
    QVariant minimumStepSize() const override { return dial()->ScaleStep(); }

private:
    Dial* dial() const { return static_cast<Dial*>(widget()); }
};

class RoleAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && widget()->property(HIGHEST_PROPERTY).isValid())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Value) return QAccessibleWidget::text(t);
        const AccessibleParts::ValueSource* s = source();
        return s ? s->Text() : QString();
    }
    QVariant currentValue() const override {
        const AccessibleParts::ValueSource* s = source();
        return s ? QVariant(s->Value()) : QVariant();
    }
    // Read only: it shows the unit's state.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return widget()->property(HIGHEST_PROPERTY); }
    QVariant minimumValue() const override { return widget()->property(LOWEST_PROPERTY); }
    QVariant minimumStepSize() const override { return 1.0; }

private:
    const AccessibleParts::ValueSource* source() const {
        return static_cast<const AccessibleParts::ValueSource*>(
            widget()->property(SOURCE_PROPERTY).value<const void*>());
    }
};

AccessibleParts::Observer& TheObserver() {
    static AccessibleParts::Observer observer;
    return observer;
}

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (auto* dial = qobject_cast<Dial*>(object)) return new DialAccessible(dial);
    const QVariant role = object->property(ROLE_PROPERTY);
    if (role.isValid())
        return new RoleAccessible(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
    return nullptr;
}

}  // namespace

void AccessibleParts::Install() {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

void AccessibleParts::SetRole(QWidget* widget, QAccessible::Role role) {
    Install();
    widget->setProperty(ROLE_PROPERTY, int(role));
    // An interface made before (setting a name from the markup makes one) has the old role.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget)) {
        if (made->role() != role)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

void AccessibleParts::SetRole(QWidget* widget, QAccessible::Role role, double lowest,
                              double highest, const ValueSource* source) {
    widget->setProperty(LOWEST_PROPERTY, lowest);
    widget->setProperty(HIGHEST_PROPERTY, highest);
    widget->setProperty(SOURCE_PROPERTY, QVariant::fromValue(static_cast<const void*>(source)));
    SetRole(widget, role);
}

void AccessibleParts::ValueChanged(QWidget* widget, double value) {
    if (const Observer& observer = TheObserver()) observer(widget, QAccessible::ValueChanged);
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}

void AccessibleParts::Announce(QWidget* widget, QAccessible::Event type, int child) {
    if (const Observer& observer = TheObserver()) observer(widget, type);
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(widget, type);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

void AccessibleParts::SetObserver(Observer observer) { TheObserver() = std::move(observer); }

}  // namespace KelmControl::View
