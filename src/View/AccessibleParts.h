#pragma once

#include <QAccessible>
#include <QString>
#include <functional>

class QWidget;

namespace KelmControl::View {

// How the panel's own kinds of control read to assistive technology: the
// dial as a value control in the operator's unit, and plain widgets given a
// role and a value text (the LED meter, the tallies).
class AccessibleParts {
public:
    // Installs the factory once; every control of this folder calls it.
    static void Install();
    // What a read-only value part shows, asked only when assistive technology
    // reads it, so that keeping it current costs nothing.
    class ValueSource {
    public:
        virtual double Value() const = 0;
        virtual QString Text() const = 0;

    protected:
        ~ValueSource() = default;
    };

    // The widget reads as this role; with a range, as the source's value in it
    // too (the source must outlive the widget's use).
    static void SetRole(QWidget* widget, QAccessible::Role role);
    static void SetRole(QWidget* widget, QAccessible::Role role, double lowest, double highest,
                        const ValueSource* source);
    // The source's value changed: tells assistive technology, if any listens
    // (the observer sees it as QAccessible::ValueChanged).
    static void ValueChanged(QWidget* widget, double value);

    // Tells assistive technology of an event of the widget's (Qt drops it
    // while no assistive technology listens). The observer, if any, sees every
    // announcement first: a way to watch them where no platform bridge runs.
    // A child (a list's row) can be the subject instead of the widget itself.
    static void Announce(QWidget* widget, QAccessible::Event type, int child = -1);
    using Observer = std::function<void(QWidget* widget, QAccessible::Event type)>;
    static void SetObserver(Observer observer);
};

}  // namespace KelmControl::View
