#include "View/UnconfirmedMarks.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "Platform/ResourceLoader.h"

namespace KelmControl::View {

namespace {

constexpr int MARGIN = 3;

// Lies over the control, so it lets mouse events through, takes no focus and paints no background.
class Outline final : public QWidget {
public:
    explicit Outline(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xe0, 0x8a, 0x00), 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
};

}  // namespace

QString UnconfirmedMarks::Tooltip() {
    return Platform::ResourceLoader::GetString(QStringLiteral("UnconfirmedTooltip"));
}

void UnconfirmedMarks::Add(std::uint32_t bit, QList<QWidget*> controls) {
    m_fields.push_back({bit, std::move(controls)});
}

bool UnconfirmedMarks::Show(std::uint32_t bits) {
    if (bits == m_shown) return false;
    // From 011 to 110 the changed bits are 101: the first field loses its mark, the third gains
    // one. The second is not touched; marking it again would save the mark's own tooltip as the
    // original.
    const std::uint32_t changed = bits ^ m_shown;
    m_shown = bits;
    for (const auto& [bit, controls] : m_fields) {
        if (!(changed & bit)) continue;
        for (QWidget* control : controls) {
            if (bits & bit) {
                // A sibling of the control, not a child, because the outline reaches beyond the
                // control's edges, where a child would be clipped.
                auto* outline = new Outline(control->parentWidget());
                m_marks.insert(control, {outline, control->toolTip()});
                control->setToolTip(Tooltip());
                control->installEventFilter(this);
                Place(control);
            } else {
                const Mark mark = m_marks.take(control);
                // The outline may already have gone with its parent; the QPointer is then null and
                // the delete does nothing.
                delete mark.outline.data();
                control->setToolTip(mark.tooltip);
                control->removeEventFilter(this);
            }
        }
    }
    return true;
}

void UnconfirmedMarks::Place(QWidget* control) {
    const auto found = m_marks.constFind(control);
    if (found == m_marks.constEnd() || !found->outline) return;
    QWidget* outline = found->outline;
    // Both share a parent, so the coordinates match: a control at (10, 10) of 40 by 20 gets an
    // outline at (7, 7) of 46 by 26.
    outline->setGeometry(control->geometry().adjusted(-MARGIN, -MARGIN, MARGIN, MARGIN));
    outline->setVisible(control->isVisible());
    // Puts the outline above siblings that would otherwise cover it.
    outline->raise();
}

bool UnconfirmedMarks::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            // The filter is installed only on marked controls, so the cast to a widget holds.
            Place(static_cast<QWidget*>(watched));
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace KelmControl::View
