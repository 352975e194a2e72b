// Arbitrary bytes as what an HTTP client sends the API: the parser never
// fails hard, never takes more than it was given, and never lets through a
// body over the limit or a header name it did not lower.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "Services/HttpRequest.h"

using namespace KelmControl::Services;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = HttpRequestParser::Parse(bytes);
    Check(!(parsed.Request && parsed.Problem));
    if (parsed.Problem) {
        const int status = parsed.Problem->Status;
        Check(status == 400 || status == 411 || status == 413 || status == 431);
        return 0;
    }
    if (!parsed.Request) return 0;
    const HttpRequest& request = *parsed.Request;
    Check(parsed.Consumed > 0 && parsed.Consumed <= bytes.size());
    Check(request.Body.size() <= HttpRequestParser::MAX_BODY);
    Check(bytes.left(parsed.Consumed).endsWith(request.Body));
    Check(request.Path.startsWith('/'));
    for (const auto& [name, value] : request.Headers) {
        Check(name == name.toLower());
        Check(!value.contains('\r') && !value.contains('\n'));
    }
    // Whatever came in, the answer naming it is one well-formed head.
    const QByteArray wire = Serialize(HttpResponse{404, "application/json", request.Path, {}}, true);
    Check(wire.indexOf("\r\n\r\n") + 4 + request.Path.size() == wire.size());
    return 0;
}
