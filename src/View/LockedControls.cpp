#include "View/LockedControls.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>
#include <QWidget>

#include "View/LockBadge.h"

namespace KelmControl::View {

LockedControls::LockedControls(QWidget* surface, QString lockedText, QObject* parent)
    : QObject(parent),
      m_surface(surface),
      m_lockedText(std::move(lockedText)),
      m_badge(new LockBadge(surface)) {
    m_badge->setObjectName(QStringLiteral("lockBadge"));
    m_badge->hide();
}

void LockedControls::Add(QWidget* control) {
    m_controls << control;
    control->installEventFilter(this);
}

void LockedControls::SetLocked(bool locked) {
    if (locked == m_locked) return;
    m_locked = locked;
    if (!locked) {
        m_badge->hide();
        return;
    }
    for (const QPointer<QWidget>& control : m_controls) {
        if (control && control->underMouse()) ShowBadgeOver(control);
    }
}

void LockedControls::ShowBadgeOver(QWidget* control) {
    if (!control->isVisible()) return;
    const QPoint corner = control->mapTo(m_surface, QPoint(control->width(), 0));
    m_badge->move(corner.x() - m_badge->width() / 2 - 2, corner.y() - m_badge->height() / 3);
    m_badge->raise();
    m_badge->show();
}

bool LockedControls::eventFilter(QObject* watched, QEvent* event) {
    if (!m_locked) return false;
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control) return false;
    switch (event->type()) {
        case QEvent::Enter:
            ShowBadgeOver(control);
            return false;
        case QEvent::Leave:
        case QEvent::Hide:
            m_badge->hide();
            return false;
        case QEvent::ToolTip:
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), m_lockedText, control);
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // Tab still moves on; every other key would be an edit.
            const int key = static_cast<QKeyEvent*>(event)->key();
            return key != Qt::Key_Tab && key != Qt::Key_Backtab;
        }
        default:
            return false;
    }
}

}  // namespace KelmControl::View
