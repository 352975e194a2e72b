#pragma once

class QAbstractItemView;
class QAccessibleInterface;

namespace KelmControl::View {

// A list of ticked rows (the unit list, the interfaces) as assistive
// technology reads it: each row a check box, ticked or not, with the model's
// accessible text as its name, its description, and a toggle. Qt's own
// reads only a ticked row's state, and its bridge here has no "checkable".
class CheckListAccessible {
public:
    // The list's interface if it was made a check list, else none.
    static QAccessibleInterface* For(QAbstractItemView* list);
    // Makes the list one and tells assistive technology of its ticks.
    static void Watch(QAbstractItemView* list);
};

}  // namespace KelmControl::View
