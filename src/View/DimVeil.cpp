#include "View/DimVeil.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace KelmControl::View {

DimVeil::DimVeil(QWidget* part, const QColor& surface, double opacity) : QWidget(part) {
    // Over a surface S, a child C drawn at opacity a shows a*C + (1-a)*S:
    // the same as S at alpha 1-a over C.
    m_veil = surface;
    m_veil.setAlphaF(float(1.0 - opacity));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    part->installEventFilter(this);
}

void DimVeil::SetDimmed(bool dimmed) {
    if (dimmed) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    setVisible(dimmed);
}

bool DimVeil::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DimVeil::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), m_veil);
}

}  // namespace KelmControl::View
