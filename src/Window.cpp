#include "Window.h"

namespace KelmControl {

Window& Window::Current() {
    static Window window;
    return window;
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
