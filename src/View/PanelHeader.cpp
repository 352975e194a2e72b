#include "View/PanelHeader.h"

#include <QEvent>
#include <QLabel>
#include <QLocale>

#include "Platform/CompositeFormat.h"
#include "Platform/DisplayText.h"
#include "Platform/ResourceLoader.h"

namespace KelmControl::View {

PanelHeader::PanelHeader(QLabel* name, QLabel* warningIcon, QLabel* aliveState, QObject* parent)
    : QObject(parent), m_name(name), m_warningIcon(warningIcon), m_aliveState(aliveState) {
    // The labels are used without a null check, so all three must exist. Plain text keeps a name
    // that contains tags from being rendered.
    for (QLabel* label : {m_name, m_warningIcon, m_aliveState}) label->setTextFormat(Qt::PlainText);
    // The header must never widen the panel: the name gets what is left.
    m_name->setMinimumWidth(0);
    m_name->setSizePolicy(QSizePolicy::Ignored, m_name->sizePolicy().verticalPolicy());
    // The state line keeps its room, so a unit that stops answering does not
    // make its panel, and the ones after it, jump.
    QSizePolicy statePolicy(QSizePolicy::Ignored, m_aliveState->sizePolicy().verticalPolicy());
    statePolicy.setRetainSizeWhenHidden(true);
    m_aliveState->setSizePolicy(statePolicy);
    m_aliveState->hide();
    m_name->installEventFilter(this);
}

void PanelHeader::ShowName(const QString& name) {
    if (m_rawName == name) return;
    m_rawName = name;
    const QString visible = Platform::VisibleText(name);
    m_visibleName = visible;
    m_name->setToolTip(Platform::VisibleToolTip(name));
    m_name->setAccessibleName(visible);
    // Read in place of the tooltip, which is markup: the name in full, plain.
    m_name->setAccessibleDescription(visible);
    Elide();
}

// Starts from m_visibleName and not from the label's text, so that a widened panel gets the cut
// part back.
void PanelHeader::Elide() {
    const QString shown =
        m_name->fontMetrics().elidedText(m_visibleName, Qt::ElideRight, m_name->width());
    if (m_name->text() != shown) m_name->setText(shown);
}

bool PanelHeader::eventFilter(QObject* watched, QEvent* event) {
    // A widget already has its new width when the resize event arrives, so Elide can measure here.
    // The event is passed on, as the label needs it too.
    if (watched == m_name &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        Elide();
    return QObject::eventFilter(watched, event);
}

QString PanelHeader::TimeWithSeconds(const QTime& time) {
    const QLocale locale;
    // A format such as "h:mm:ss t" becomes "h:mm:ss " and is then trimmed.
    QString format = locale.timeFormat(QLocale::LongFormat);
    // The long format is the one with seconds; the zone is noise in a panel.
    format.remove(QLatin1Char('t'));
    return locale.toString(time, format.trimmed());
}

// Returns whether anything was updated. While alive, a newer status alone changes nothing; while
// not answering, 12:00:05.2 followed by 12:00:05.9 is skipped, but 12:00:06.0 rewrites the text.
bool PanelHeader::ShowAlive(bool alive, const QDateTime& lastStatus, const QVariant& aliveBrush,
                            const QVariant& deadBrush) {
    // The line shows whole seconds: statuses within one change nothing.
    const bool sameSecond =
        lastStatus.isValid() == m_lastStatus.isValid() &&
        (!lastStatus.isValid() || lastStatus.toSecsSinceEpoch() == m_lastStatus.toSecsSinceEpoch());
    if (m_alive == alive && (alive || sameSecond)) return false;
    const bool colourChanges = m_alive != alive;
    m_alive = alive;
    m_lastStatus = lastStatus;

    if (colourChanges) {
        const QVariant& brush = alive ? aliveBrush : deadBrush;
        if (brush.typeId() == QMetaType::QBrush) {
            QPalette palette = m_name->palette();
            palette.setBrush(QPalette::WindowText, brush.value<QBrush>());
            m_name->setPalette(palette);
        } else {
            // Without a brush, an empty palette takes back an earlier colour, and the name follows
            // its parent again.
            m_name->setPalette(QPalette());
        }
        m_warningIcon->setVisible(!alive);
    }

    if (alive) {
        m_stateText.clear();
    } else if (lastStatus.isValid()) {
        m_stateText = Platform::FormatComposite(
            Platform::ResourceLoader::GetString(QStringLiteral("NotAnsweringText")),
            {TimeWithSeconds(lastStatus.time())});
    } else {
        m_stateText = Platform::ResourceLoader::GetString(QStringLiteral("WaitingText"));
    }
    if (m_aliveState->text() != m_stateText) m_aliveState->setText(m_stateText);
    m_aliveState->setVisible(!alive);
    // A tooltip guesses whether its text is rich text, so the text is escaped. When alive it is
    // empty, which removes the tooltip.
    m_warningIcon->setToolTip(m_stateText.toHtmlEscaped());
    return true;
}

}  // namespace KelmControl::View
