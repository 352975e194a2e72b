#pragma once

#include <QString>
#include <optional>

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

    // Why no window can be shown, translated; empty when one can (an X
    // display is opened and closed again to find out).
    static QString Problem(const Request& request);
};

}  // namespace KelmControl
