#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>

namespace KelmControl {

// The application's single window: what it shows, and bringing it up.
class Window {
public:
    static Window& Current();

    // The window icon from a PNG file or resource; null if it cannot be read.
    static QIcon IconFromPng(const QString& path);

    QWidget* Content() const { return m_content; }
    // Takes ownership; the previous content is deleted. Null clears.
    void SetContent(QWidget* content);
    // Shows the content as the top-level window and gives it the focus.
    void Activate();

private:
    QPointer<QWidget> m_content;
};

}  // namespace KelmControl
