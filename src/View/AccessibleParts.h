#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <functional>

class QAbstractItemView;
class QObject;
class QWidget;

namespace KelmControl::View {

// How the application's controls read to assistive technology: the dial as a
// value control in the operator's unit, plain widgets given a role and a
// value text (the LED meter, the tallies), lists named after what they set
// rather than after their current value, and lists of ticked rows as check
// boxes. A value text is also the part's text: the platform bridge of this Qt
// has no value text of its own, and a screen reader reads the text.
class AccessibleParts {
public:
    // Installs the factory once, before any control is read: the program
    // calls it at start, every control of this folder too.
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
    // A part given a role reads as checkable, and as checked while on (a
    // tally that is lit); a change is told to assistive technology.
    static void SetChecked(QWidget* widget, bool checked);

    // The rows of the list read as check boxes, ticked or not, each with the
    // model's accessible text (or display text) as its name, its accessible
    // description, and a toggle; a tick that changes is told.
    static void SetCheckList(QAbstractItemView* list);

    // Tells assistive technology of an event of the widget's (Qt drops it
    // while no assistive technology listens). The observer, if any, sees every
    // announcement first: a way to watch them where no platform bridge runs.
    // A child (a list's row) can be the subject instead of the widget itself.
    static void Announce(QWidget* widget, QAccessible::Event type, int child = -1);
    using Observer = std::function<void(QWidget* widget, QAccessible::Event type)>;
    static void SetObserver(Observer observer);

    // While it lives, nothing of the root's (a panel being built, or being
    // shown for the first time) is told to assistive technology, nor of any
    // widget not in a shown window: the texts markup starts with are keys,
    // and a reader learns of the whole once it shows.
    class QuietWhileBuilding {
    public:
        explicit QuietWhileBuilding(QObject* root);
        ~QuietWhileBuilding();
        QuietWhileBuilding(const QuietWhileBuilding&) = delete;
        QuietWhileBuilding& operator=(const QuietWhileBuilding&) = delete;

    private:
        QObject* m_root;
    };
};

}  // namespace KelmControl::View
