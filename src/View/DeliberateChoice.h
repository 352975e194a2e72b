#pragma once

#include <QObject>

class QComboBox;

namespace KelmControl::View {

// Makes a closed list change only by a deliberate choice. The arrow, page,
// Home and End keys open its popup instead of stepping through the entries
// (each of which would be a choice sent to the unit), typing does not pick
// an entry, and the wheel passes on to what scrolls around the list. A pick
// in the open popup (a click, or Enter after stepping) is the choice: the
// list's activated signal.
class DeliberateChoice final : public QObject {
public:
    explicit DeliberateChoice(QObject* parent) : QObject(parent) {}

    void Attach(QComboBox* list);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace KelmControl::View
