#pragma once

#include <QObject>
#include <QString>
#include <map>

class QBoxLayout;
class QLabel;
class QTimer;
class QWidget;

namespace KelmControl {

// What the page's status bar shows: one line per condition while it lasts,
// a short "restored" line for a few seconds after one ends, and the message
// that needs the operator, which stays until dismissed. The bar is visible
// while it shows anything. All texts are shown as plain text.
class StatusBarMessages : public QObject {
    Q_OBJECT
public:
    static constexpr int RESTORED_SHOWN_MS = 6000;

    // The widgets of the markup: the bar, the container of condition lines
    // with its layout, and the message row with its text.
    StatusBarMessages(QWidget* bar, QWidget* conditions, QBoxLayout* conditionsLayout,
                      QWidget* messageRow, QLabel* messageText, QObject* parent = nullptr);

    // Replaces the message; it stays until DismissMessage.
    void ShowMessage(const QString& text);
    void DismissMessage();

    // A non-empty text shows or updates the condition's line. An empty text
    // ends it: the line then shows `restored` for a while, or goes at once
    // when `restored` is empty or the condition was not shown.
    void SetCondition(const QString& key, const QString& text, const QString& restored = {});

private:
    struct Line {
        QLabel* label = nullptr;
        QTimer* expiry = nullptr;
    };

    void RemoveLine(const QString& key);
    void UpdateVisibility();

    QWidget* m_bar;
    QWidget* m_conditions;
    QBoxLayout* m_conditionsLayout;
    QWidget* m_messageRow;
    QLabel* m_messageText;
    std::map<QString, Line> m_lines;
};

}  // namespace KelmControl
