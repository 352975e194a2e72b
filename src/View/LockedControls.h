#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace KelmControl::View {

class LockBadge;

// Makes a set of controls read only while locked, without greying them out:
// they still show their values and take the focus from the keyboard (Tab),
// but the pointer's presses and every other key are not theirs. The control
// under the pointer shows a small padlock, and its tooltip says why.
class LockedControls final : public QObject {
public:
    // The padlock is drawn on `surface`, which holds every control added.
    LockedControls(QWidget* surface, QString lockedText, QObject* parent);

    void Add(QWidget* control);
    void SetLocked(bool locked);
    bool IsLocked() const { return m_locked; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowBadgeOver(QWidget* control);

    QWidget* m_surface;
    QString m_lockedText;
    LockBadge* m_badge;
    QList<QPointer<QWidget>> m_controls;
    bool m_locked = false;
};

}  // namespace KelmControl::View
