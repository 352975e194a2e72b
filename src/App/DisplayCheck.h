#pragma once

#include <QString>
#include <optional>

struct xcb_connection_t;

namespace KelmControl {

// Whether the window can be shown at all, asked before the GUI exists: Qt
// aborts inside its platform plug-in when it cannot open a display, so the
// program checks first and says why it cannot start.
class DisplayCheck {
public:
    // What Qt will be given: the -platform and -display arguments (empty when
    // absent) and the environment.
    struct Request {
        QString PlatformArgument;
        QString DisplayArgument;
        QString PlatformVariable;  // QT_QPA_PLATFORM
        QString XDisplay;          // DISPLAY
        QString WaylandDisplay;    // WAYLAND_DISPLAY
    };

    static Request FromEnvironment(const QString& platformArgument, const QString& displayArgument);

    // The X display the run depends on, empty when it needs X and none is
    // named; none when Qt is to use another platform (offscreen, Wayland...),
    // whose failures Qt reports itself.
    static std::optional<QString> XDisplayNeeded(const Request& request);

    // Opens the X display the request needs, if any. An X server with no other
    // client resets when its last one leaves and refuses connections for a
    // moment, so the connection stays open while this object lives: keep it
    // until the application has connected.
    explicit DisplayCheck(const Request& request);
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    // Why no window can be shown, translated; empty when one can.
    const QString& Problem() const { return m_problem; }

private:
    QString m_problem;
    xcb_connection_t* m_connection = nullptr;
};

}  // namespace KelmControl
