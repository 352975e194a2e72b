#include "View/AccessibleParts.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "Platform/Culture.h"
#include "View/CheckListAccessible.h"
#include "View/Dial.h"

namespace KelmControl::View {

namespace {

constexpr const char* ROLE_PROPERTY = "kelmAccessibleRole";
constexpr const char* SOURCE_PROPERTY = "kelmAccessibleSource";
constexpr const char* LOWEST_PROPERTY = "kelmAccessibleLowest";
constexpr const char* HIGHEST_PROPERTY = "kelmAccessibleHighest";
constexpr const char* CHECKED_PROPERTY = "kelmAccessibleChecked";

// A part's value text as a read-only text: what a screen reader reads where
// the bridge has no value text.
class ValueText : public QAccessibleTextInterface {
public:
    virtual QString Shown() const = 0;

    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString shown = Shown();
        start = qBound(0, start, int(shown.size()));
        end = end < 0 ? int(shown.size()) : qBound(start, end, int(shown.size()));
        return shown.mid(start, end - start);
    }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }
    int characterCount() const override { return int(Shown().size()); }

protected:
    ~ValueText() = default;
};

class DialAccessible final : public QAccessibleWidget,
                             public QAccessibleValueInterface,
                             public ValueText {
public:
    explicit DialAccessible(Dial* dial) : QAccessibleWidget(dial, QAccessible::Dial) {}

    using ValueText::text;
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Value) return QAccessibleWidget::text(t);
        return Shown();
    }
    // The figure as the gain box shows it, in the dial's unit.
    QString Shown() const override {
        if (!dial()->ValueShown()) return {};
        const QString figure = Platform::Culture::FormatOneDecimal(dial()->ShownScaledValue());
        return dial()->ScaleUnit().isEmpty() ? figure
                                             : figure + QLatin1Char(' ') + dial()->ScaleUnit();
    }
    QVariant currentValue() const override {
        return dial()->ValueShown() ? QVariant(dial()->ShownScaledValue()) : QVariant();
    }
    void setCurrentValue(const QVariant& value) override {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (ok) dial()->SetScaledValue(v);
    }
    QVariant maximumValue() const override { return dial()->ScaleHighest(); }
    QVariant minimumValue() const override { return dial()->ScaleLowest(); }
    // The smallest change the figure shows; the keys step by the scale's step.
    QVariant minimumStepSize() const override { return Dial::SHOWN_STEP; }

private:
    // The cast holds because Factory creates this class for a Dial and nothing else.
    Dial* dial() const { return static_cast<Dial*>(widget()); }
};

class RoleAccessible final : public QAccessibleWidget,
                             public QAccessibleValueInterface,
                             public ValueText {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    using ValueText::text;
    void* interface_cast(QAccessible::InterfaceType type) override {
        const bool valued = widget()->property(HIGHEST_PROPERTY).isValid();
        if (type == QAccessible::ValueInterface && valued)
            return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::TextInterface && valued)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Value) return QAccessibleWidget::text(t);
        return Shown();
    }
    QString Shown() const override {
        const AccessibleParts::ValueSource* s = source();
        return s ? s->Text() : QString();
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        const QVariant checked = widget()->property(CHECKED_PROPERTY);
        if (checked.isValid()) {
            st.checkable = true;
            st.checked = checked.toBool();
            // It shows the unit's state; nothing toggles it.
            st.readOnly = true;
        }
        return st;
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
    // Gives null when no source was set, which the callers answer with an empty text or value. The
    // pointer was stored as a ValueSource turned to void and must be read back as that same type.
    const AccessibleParts::ValueSource* source() const {
        return static_cast<const AccessibleParts::ValueSource*>(
            widget()->property(SOURCE_PROPERTY).value<const void*>());
    }
};

// A list is named after what it sets ("Talkback button mode"), its current
// entry being its value; Qt's own reads the current entry as the name.
class ComboAccessible final : public QAccessibleWidget, public ValueText {
public:
    explicit ComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    using ValueText::text;
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Shown();
        if (t == QAccessible::Name) {
            const QString name = combo()->accessibleName();
            return name.isEmpty() ? Shown() : name;
        }
        return QAccessibleWidget::text(t);
    }
    QString Shown() const override {
        return combo()->currentIndex() < 0 ? combo()->placeholderText() : combo()->currentText();
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == combo()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        if (combo()->view()->isVisible()) {
            combo()->hidePopup();
        } else {
            combo()->showPopup();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
};

// A function-local static exists from its first use, so an observer can be set at any time during
// start-up.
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
    // A control panel is a group, named after its unit.
    if (object->inherits("KelmControl::View::KelmPanel"))
        return new RoleAccessible(static_cast<QWidget*>(object), QAccessible::Grouping);
    if (auto* combo = qobject_cast<QComboBox*>(object); combo && !combo->isEditable())
        return new ComboAccessible(combo);
    if (auto* list = qobject_cast<QAbstractItemView*>(object))
        return CheckListAccessible::For(list);
    return nullptr;
}

// The interface made before the factory's role was asked for is dropped.
void Renew(QWidget* widget) {
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

// The roots being built, whose events are held back, and the handler that
// was there before (none: the platform bridge).
QList<QPointer<QObject>>& QuietRoots() {
    static QList<QPointer<QObject>> roots;
    return roots;
}
QAccessible::UpdateHandler& PassedOn() {
    static QAccessible::UpdateHandler handler = nullptr;
    return handler;
}

// Within a root being built, or within a widget not yet in any shown
// window (a part the markup makes before it is placed in the root).
bool BeingBuilt(const QObject* object) {
    const QObject* top = object;
    for (const QObject* o = object; o; o = o->parent()) {
        for (const QPointer<QObject>& root : QuietRoots())
            if (root == o) return true;
        top = o;
    }
    return top && top->isWidgetType() && !static_cast<const QWidget*>(top)->isVisible();
}

void QuietHandler(QAccessibleEvent* event) {
    if (BeingBuilt(event->object())) return;
    if (QAccessible::UpdateHandler next = PassedOn()) {
        next(event);
        return;
    }
    // To the platform bridge: Qt hands an event to one handler or to it.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(QuietHandler);
}

}  // namespace

void AccessibleParts::Install() {
    // The static's initialiser runs once, so repeated calls do not register the factory again.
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
        if (made->role() != role) Renew(widget);
    }
}

void AccessibleParts::SetRole(QWidget* widget, QAccessible::Role role, double lowest,
                              double highest, const ValueSource* source) {
    // The range and source go in before the role, since the call below may already create an
    // interface that looks at them.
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

void AccessibleParts::SetChecked(QWidget* widget, bool checked) {
    const QVariant before = widget->property(CHECKED_PROPERTY);
    if (before.isValid() && before.toBool() == checked) return;
    widget->setProperty(CHECKED_PROPERTY, checked);
    if (!before.isValid() || !QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

void AccessibleParts::SetCheckList(QAbstractItemView* list) {
    Install();
    CheckListAccessible::Watch(list);
    Renew(list);
}

void AccessibleParts::Announce(QWidget* widget, QAccessible::Event type, int child) {
    // The observer runs before the activity check, so it sees announcements even when no assistive
    // technology is active. It is not told the child.
    if (const Observer& observer = TheObserver()) observer(widget, type);
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(widget, type);
    // The default of -1 stands for the widget itself.
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

// An empty function removes the observer, as Announce tests it before calling.
void AccessibleParts::SetObserver(Observer observer) { TheObserver() = std::move(observer); }

AccessibleParts::QuietWhileBuilding::QuietWhileBuilding(QObject* root) : m_root(root) {
    if (QuietRoots().isEmpty()) PassedOn() = QAccessible::installUpdateHandler(QuietHandler);
    QuietRoots().append(root);
}

AccessibleParts::QuietWhileBuilding::~QuietWhileBuilding() {
    QuietRoots().removeOne(m_root);
    QuietRoots().removeAll(nullptr);
    if (QuietRoots().isEmpty()) QAccessible::installUpdateHandler(PassedOn());
}

}  // namespace KelmControl::View
