#include "App/Window.h"

#include <QImageReader>
#include <QPixmap>

namespace KelmControl {

Window& Window::Current() {
    static Window window;
    return window;
}

QIcon Window::IconFromPng(const QString& path) {
    // A reader that guesses the format asks every image plugin first, which
    // loads them all (and libjpeg) at start-up; PNG is built into Qt.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

void Window::SetContent(QWidget* content) {
    if (content == m_content) return;
    delete m_content.data();
    m_content = content;
}

void Window::Activate() {
    if (!m_content) return;
    m_content->show();
    m_content->raise();
    m_content->activateWindow();
}

}  // namespace KelmControl
