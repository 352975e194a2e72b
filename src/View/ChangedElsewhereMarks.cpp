#include "View/ChangedElsewhereMarks.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "Platform/DisplayText.h"
#include "View/AccessibleParts.h"

namespace KelmControl::View {

namespace {

constexpr int MARGIN = 3;
const QColor BLUE(0x1e, 0x6f, 0xd9);

class Outline final : public QWidget {
public:
    explicit Outline(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("changedElsewhereMark"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(BLUE, 2.0, Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
};

}  // namespace

ChangedElsewhereMarks::ChangedElsewhereMarks(QObject* parent) : QObject(parent) {}

ChangedElsewhereMarks::~ChangedElsewhereMarks() {
    const QStringList fields = m_shown.keys();
    for (const QString& field : fields) End(field);
}

void ChangedElsewhereMarks::Add(const QString& field, QList<QWidget*> controls) {
    auto& kept = m_fields[field];
    for (QWidget* control : controls) kept << control;
}

bool ChangedElsewhereMarks::Show(const QString& field, const QString& text) {
    const auto controls = m_fields.value(field);
    if (controls.isEmpty()) return false;
    End(field);
    auto shown = std::make_shared<Shown>();
    m_shown.insert(field, shown);
    const QString tooltip = Platform::VisibleToolTip(text);
    for (const QPointer<QWidget>& control : controls) {
        if (!control) continue;
        Kept kept{control, new Outline(control->parentWidget()), control->toolTip(),
                  control->accessibleDescription(), tooltip};
        control->setToolTip(tooltip);
        control->setAccessibleDescription(Platform::VisibleText(text));
        control->installEventFilter(this);
        shown->controls << kept;
        Place(control);
        Tell(control);
    }
    shown->timer = std::make_unique<QTimer>();
    shown->timer->setSingleShot(true);
    connect(shown->timer.get(), &QTimer::timeout, this, [this, field] { End(field); });
    shown->timer->start(SHOWN);
    return true;
}

void ChangedElsewhereMarks::End(const QString& field) {
    const auto shown = m_shown.take(field);
    if (!shown) return;
    for (const Kept& kept : shown->controls) {
        delete kept.outline.data();
        if (!kept.control) continue;
        kept.control->removeEventFilter(this);
        // Another mark that took the tooltip since keeps it.
        if (kept.control->toolTip() == kept.markTooltip) kept.control->setToolTip(kept.tooltip);
        kept.control->setAccessibleDescription(kept.description);
        Tell(kept.control);
    }
}

void ChangedElsewhereMarks::Tell(QWidget* control) {
    AccessibleParts::Announce(control, QAccessible::DescriptionChanged);
}

void ChangedElsewhereMarks::Place(QWidget* control) {
    for (const auto& shown : std::as_const(m_shown)) {
        for (const Kept& kept : shown->controls) {
            if (kept.control != control || !kept.outline) continue;
            kept.outline->setGeometry(
                control->geometry().adjusted(-MARGIN, -MARGIN, MARGIN, MARGIN));
            kept.outline->setVisible(control->isVisible());
            kept.outline->raise();
        }
    }
}

bool ChangedElsewhereMarks::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            Place(static_cast<QWidget*>(watched));
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace KelmControl::View
