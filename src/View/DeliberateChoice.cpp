/*
 * An event filter that stops a closed combo box from changing its entry by wheel, stepping keys or
 * typing. Attach hooks it to a list; one object can serve several, since the filter keeps no
 * state.
 */
#include "View/DeliberateChoice.h"

#include <QComboBox>
#include <QKeyEvent>

namespace KelmControl::View {

void DeliberateChoice::Attach(QComboBox* list) {
    // StrongFocus leaves out focus by wheel, which a combo box accepts by default.
    list->setFocusPolicy(Qt::StrongFocus);
    list->installEventFilter(this);
}

bool DeliberateChoice::eventFilter(QObject* watched, QEvent* event) {
    auto* list = qobject_cast<QComboBox*>(watched);
    if (!list) return false;
    switch (event->type()) {
        case QEvent::Wheel:
            // Ignored and not delivered: Qt offers it to the parents in turn.
            event->ignore();
            return true;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
                case Qt::Key_Up:
                case Qt::Key_Down:
                case Qt::Key_PageUp:
                case Qt::Key_PageDown:
                case Qt::Key_Home:
                case Qt::Key_End:
                    if (list->isEnabled()) list->showPopup();
                    // Swallowed for a disabled list too, which then opens nothing.
                    return true;
                default:
                    break;
            }
            // Type-ahead on a closed list picks an entry at once.
            const QString text = key->text();
            // "a" is swallowed here; Space, Enter and Tab are not, and reach the list as usual.
            if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) return true;
            return false;
        }
        default:
            return false;
    }
}

}  // namespace KelmControl::View
