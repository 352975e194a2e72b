#pragma once

#include <sys/types.h>

#include <QPoint>
#include <QString>
#include <QStringList>

namespace KelmControl::Testing {

// An X server of the test's own: Xvfb on a display number it picks itself
// (-displayfd, so tests running side by side never race for one), started
// before the application object so that Qt's xcb platform connects to it.
// Pointer and key events are sent through the server with xdotool (XTest):
// they reach the application as a user's do, focus changes at the press
// included.
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server and points DISPLAY and QT_QPA_PLATFORM at it; the
    // reason when it cannot (empty on success).
    QString Start();
    QString Display() const { return m_display; }

    // xdotool with these arguments; true when it ran and succeeded.
    static bool Xdo(const QStringList& arguments);
    // The pointer to a point of the screen, and the left button there.
    static bool MoveTo(QPoint global);
    static bool ClickAt(QPoint global);
    static bool PressAt(QPoint global);
    static bool Release();
    // Keys by their X names ("Escape", "Tab", "ctrl+shift+l"), one after another.
    static bool Keys(const QStringList& keys);
    static bool Type(const QString& text);

private:
    pid_t m_pid = -1;
    QString m_display;
};

}  // namespace KelmControl::Testing

// A test main for real X events: the server first, then the application.
// Exits with 77 (skipped) where no Xvfb or xdotool is installed.
#define KELM_XVFB_TEST_MAIN(TestObject)                         \
    int main(int argc, char** argv) {                           \
        KelmControl::Testing::XvfbServer server;                \
        const QString problem = server.Start();                 \
        if (!problem.isEmpty()) {                               \
            fprintf(stderr, "SKIP: %s\n", qPrintable(problem)); \
            return 77;                                          \
        }                                                       \
        QApplication app(argc, argv);                           \
        app.setAttribute(Qt::AA_Use96Dpi, true);                \
        TestObject test;                                        \
        return QTest::qExec(&test, argc, argv);                 \
    }
