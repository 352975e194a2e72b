#include "View/FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QRegion>

namespace KelmControl::View {

FocusRing::FocusRing(QWidget* window) : QWidget(window), m_window(window) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

void FocusRing::OnFocusChanged(QWidget* now) {
    Unwatch();
    m_target = now && now != m_window && m_window->isAncestorOf(now) ? now : nullptr;
    if (m_target) {
        // A move of the control or of anything holding it (the scrolled area) moves the ring.
        for (QWidget* w = m_target; w && w != m_window; w = w->parentWidget()) {
            w->installEventFilter(this);
            m_watched.emplace_back(w);
        }
    }
    Follow();
}

void FocusRing::Unwatch() {
    for (const auto& w : m_watched)
        if (w) w->removeEventFilter(this);
    m_watched.clear();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            Follow();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::Follow() {
    if (!m_target || !m_target->isVisible()) {
        hide();
        return;
    }
    const QRect inner(m_target->mapTo(m_window, QPoint(0, 0)), m_target->size());
    const QRect outer = inner.adjusted(-WIDTH, -WIDTH, WIDTH, WIDTH);
    setGeometry(outer);
    const QRect local(QPoint(0, 0), outer.size());
    setMask(QRegion(local).subtracted(QRegion(local.adjusted(WIDTH, WIDTH, -WIDTH, -WIDTH))));
    raise();
    show();
    update();
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_window->palette().color(QPalette::Highlight));
}

}  // namespace KelmControl::View
