#include "App/DisplayCheck.h"

#include <xcb/xcb.h>

#include <QStringList>

#include "Platform/CompositeFormat.h"
#include "Platform/DisplayText.h"
#include "Platform/ResourceLoader.h"

namespace KelmControl {

DisplayCheck::Request DisplayCheck::FromEnvironment(const QString& platformArgument,
                                                    const QString& displayArgument) {
    return {platformArgument, displayArgument, qEnvironmentVariable("QT_QPA_PLATFORM"),
            qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY")};
}

std::optional<QString> DisplayCheck::XDisplayNeeded(const Request& request) {
    const QString platforms =
        !request.PlatformArgument.isEmpty() ? request.PlatformArgument : request.PlatformVariable;
    if (platforms.isEmpty()) {
        // Qt's own choice: X, or Wayland in a Wayland session.
        if (!request.WaylandDisplay.isEmpty()) return std::nullopt;
    } else {
        // A list is tried in order; only one of X alone is known to fail here.
        for (const QString& entry : platforms.split(u';', Qt::SkipEmptyParts)) {
            if (entry.section(u':', 0, 0).trimmed() != QLatin1String("xcb")) return std::nullopt;
        }
    }
    return !request.DisplayArgument.isEmpty() ? request.DisplayArgument : request.XDisplay;
}

DisplayCheck::DisplayCheck(const Request& request) {
    const std::optional<QString> display = XDisplayNeeded(request);
    if (!display) return;
    if (display->isEmpty()) {
        m_problem = Platform::ResourceLoader::GetString(QStringLiteral("NoDisplayText"));
        return;
    }
    m_connection = xcb_connect(display->toLocal8Bit().constData(), nullptr);
    if (xcb_connection_has_error(m_connection) == 0) return;
    xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_problem = Platform::FormatComposite(
        Platform::ResourceLoader::GetString(QStringLiteral("DisplayNotOpenedText")),
        {Platform::VisibleText(*display)});
}

DisplayCheck::~DisplayCheck() {
    if (m_connection) xcb_disconnect(m_connection);
}

}  // namespace KelmControl
