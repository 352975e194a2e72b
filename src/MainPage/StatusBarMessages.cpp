#include "MainPage/StatusBarMessages.h"

#include <QBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTimer>

namespace KelmControl {

namespace {

void MarkRestored(QLabel* label, bool restored) {
    if (label->property("restored").toBool() == restored) return;
    label->setProperty("restored", restored);
    // The style sheet colours restored lines apart.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

}  // namespace

StatusBarMessages::StatusBarMessages(QWidget* bar, QWidget* conditions,
                                     QBoxLayout* conditionsLayout, QWidget* messageRow,
                                     QLabel* messageText, QObject* parent)
    : QObject(parent),
      m_bar(bar),
      m_conditions(conditions),
      m_conditionsLayout(conditionsLayout),
      m_messageRow(messageRow),
      m_messageText(messageText) {
    m_messageText->setTextFormat(Qt::PlainText);
    m_messageRow->setVisible(false);
    UpdateVisibility();
}

void StatusBarMessages::ShowMessage(const QString& text) {
    m_messageText->setText(text);
    m_messageRow->setVisible(true);
    UpdateVisibility();
}

void StatusBarMessages::DismissMessage() {
    m_messageRow->setVisible(false);
    UpdateVisibility();
}

void StatusBarMessages::SetCondition(const QString& key, const QString& text,
                                     const QString& restored) {
    auto it = m_lines.find(key);
    if (text.isEmpty()) {
        // Nothing was shown, or only the restored line: nothing to say.
        if (it == m_lines.end() || it->second.expiry->isActive()) return;
        if (restored.isEmpty()) {
            RemoveLine(key);
            return;
        }
        it->second.label->setText(restored);
        MarkRestored(it->second.label, true);
        it->second.expiry->start();
        return;
    }
    if (it == m_lines.end()) {
        Line line;
        line.label = new QLabel(m_conditions);
        line.label->setObjectName(QStringLiteral("statusCondition_") + key);
        line.label->setTextFormat(Qt::PlainText);
        line.label->setWordWrap(true);
        line.label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line.expiry = new QTimer(line.label);
        line.expiry->setSingleShot(true);
        line.expiry->setInterval(RESTORED_SHOWN_MS);
        connect(line.expiry, &QTimer::timeout, this, [this, key] { RemoveLine(key); });
        m_conditionsLayout->addWidget(line.label);
        // Added to a container that may be shown already.
        line.label->show();
        it = m_lines.emplace(key, line).first;
    }
    it->second.expiry->stop();
    MarkRestored(it->second.label, false);
    it->second.label->setText(text);
    UpdateVisibility();
}

void StatusBarMessages::RemoveLine(const QString& key) {
    const auto it = m_lines.find(key);
    if (it == m_lines.end()) return;
    QLabel* label = it->second.label;
    m_lines.erase(it);
    m_conditionsLayout->removeWidget(label);
    // The expiry timer that may be calling us is the label's child.
    label->hide();
    label->deleteLater();
    UpdateVisibility();
}

void StatusBarMessages::UpdateVisibility() {
    m_conditions->setVisible(!m_lines.empty());
    m_bar->setVisible(!m_lines.empty() || !m_messageRow->isHidden());
}

}  // namespace KelmControl
