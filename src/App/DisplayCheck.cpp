#include "App/DisplayCheck.h"

#include <xcb/xcb.h>

#include <QStringList>

#include "Platform/CompositeFormat.h"
#include "Platform/DisplayText.h"
#include "Platform/ResourceLoader.h"

namespace KelmControl {

namespace {

bool XDisplayOpens(const QString& name) {
    const QByteArray local = name.toLocal8Bit();
    xcb_connection_t* connection = xcb_connect(local.constData(), nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}

}  // namespace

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

QString DisplayCheck::Problem(const Request& request) {
    const std::optional<QString> display = XDisplayNeeded(request);
    if (!display) return {};
    if (display->isEmpty())
        return Platform::ResourceLoader::GetString(QStringLiteral("NoDisplayText"));
    if (XDisplayOpens(*display)) return {};
    return Platform::FormatComposite(
        Platform::ResourceLoader::GetString(QStringLiteral("DisplayNotOpenedText")),
        {Platform::VisibleText(*display)});
}

}  // namespace KelmControl
