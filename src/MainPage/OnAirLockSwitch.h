#pragma once

#include <QObject>
#include <functional>

class QAbstractButton;

namespace KelmControl {

// The page's on-air lock: the switch in the toolbar, its shortcut
// (Ctrl+Shift+L) and the setting "onAirLock" that keeps it across runs (off
// until first switched on). It only says whether the lock is on; the page
// applies it to the panels and its own actions.
class OnAirLockSwitch final : public QObject {
public:
    static inline const QString keyOnAirLock = QStringLiteral("onAirLock");

    // `changed` runs after every switch, with the new state.
    OnAirLockSwitch(QAbstractButton* toggle, std::function<void(bool)> changed, QObject* parent);

    bool IsOn() const;

private:
    void Toggled(bool on);

    QAbstractButton* m_toggle;
    std::function<void(bool)> m_changed;
};

}  // namespace KelmControl
