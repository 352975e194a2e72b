#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

class QWidget;

namespace KelmControl::View {

// The names a screen reader reads for a panel's controls carry the unit's
// name ("Talkback button mode, Booth 2"): with several panels open, the
// control's own name does not say which unit it changes.
class UnitNames {
public:
    // The controls are the root's that take the focus, and the parts given;
    // each keeps its own name (its accessible name, else its text or its
    // label's) to put before the unit's.
    UnitNames(QWidget* root, const QList<QWidget*>& parts);

    // Controls added to the root since are named too.
    void Show(const QString& unit);
    // A name that changes with what the part shows (a tally's "Talkback on").
    void SetOwnName(QWidget* control, const QString& name);

    static QString OwnName(const QWidget* control);

private:
    void Apply(QWidget* control) const;
    void Add(QWidget* control);
    QList<QWidget*> Collect();

    QPointer<QWidget> m_root;
    QHash<QWidget*, QString> m_own;
    QList<QPointer<QWidget>> m_controls;
    QString m_unit;
};

}  // namespace KelmControl::View
