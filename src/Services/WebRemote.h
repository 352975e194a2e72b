#pragma once

#include <QByteArray>
#include <optional>

#include "Services/HttpRequest.h"

namespace KelmControl::Services::WebRemote {

// The page at GET / with its scripts, style sheet and texts, built into the
// program (":/web"). The API's own paths (/api/..., /metrics) are not the
// page's: none is returned for them.
std::optional<HttpResponse> Serve(const HttpRequest& request);

// The header every file of the page goes out with: its own scripts, styles
// and connections only, nothing from another host, no frames.
QByteArray ContentSecurityPolicy();

// The string table in the language a browser asks for (a locale name such as
// "de-AT", or an Accept-Language list), English where there is no
// translation: {"language": "de", "texts": {key: text, ...}}.
QByteArray TextsJson(const QByteArray& language);

}  // namespace KelmControl::Services::WebRemote
