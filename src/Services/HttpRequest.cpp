#include "HttpRequest.h"

namespace KelmControl::Services {

QByteArray HttpRequest::Header(const QByteArray& name) const {
    for (const auto& [key, value] : Headers) {
        if (key == name) return value;
    }
    return {};
}

bool HttpRequest::KeepAlive() const {
    return Header("connection").toLower() != "close";
}

namespace {

bool IsToken(const QByteArray& text) {
    if (text.isEmpty()) return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok) return false;
    }
    return true;
}

HttpRequestParser::Result Problem(int status, const char* reason) {
    return {std::nullopt, HttpRequestParser::Failure{status, reason}, 0};
}

}  // namespace

HttpRequestParser::Result HttpRequestParser::Parse(const QByteArray& bytes) {
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (bytes.size() > MAX_HEAD) return Problem(431, "request head too large");
        return {};
    }
    if (headEnd > MAX_HEAD) return Problem(431, "request head too large");
    const QList<QByteArray> lines = bytes.left(headEnd).split('\n');
    HttpRequest request;
    const QByteArray requestLine = lines.first().chopped(lines.first().endsWith('\r') ? 1 : 0);
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !IsToken(parts[0]) || !parts[1].startsWith('/') ||
        (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")) {
        return Problem(400, "malformed request line");
    }
    request.Method = parts[0];
    const qsizetype question = parts[1].indexOf('?');
    request.Path = question < 0 ? parts[1] : parts[1].left(question);
    if (question >= 0) request.Query = parts[1].mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !IsToken(line.left(colon))) return Problem(400, "malformed header");
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (value.contains('\r') || value.contains('\0')) return Problem(400, "malformed header");
        request.Headers.append({line.left(colon).toLower(), value});
    }
    if (!request.Header("transfer-encoding").isEmpty()) {
        return Problem(411, "chunked bodies are not accepted; send Content-Length");
    }
    qsizetype length = 0;
    const QByteArray lengthText = request.Header("content-length");
    if (!lengthText.isEmpty()) {
        bool ok = false;
        const qlonglong parsed = lengthText.toLongLong(&ok);
        if (!ok || parsed < 0) return Problem(400, "bad Content-Length");
        if (parsed > MAX_BODY) return Problem(413, "body over 64 KiB");
        length = static_cast<qsizetype>(parsed);
    }
    const qsizetype bodyStart = headEnd + 4;
    if (bytes.size() - bodyStart < length) return {};
    request.Body = bytes.mid(bodyStart, length);
    return {std::move(request), std::nullopt, bodyStart + length};
}

QByteArray StatusText(int status) {
    switch (status) {
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 504: return "Gateway Timeout";
        default: return "Status";
    }
}

QByteArray Serialize(const HttpResponse& response, bool keepAlive) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.Status) + ' ' +
                     StatusText(response.Status) + "\r\n";
    if (!response.ContentType.isEmpty()) out += "Content-Type: " + response.ContentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.Body.size()) + "\r\n";
    for (const auto& [name, value] : response.Headers) out += name + ": " + value + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "Cache-Control: no-store\r\n\r\n";
    out += response.Body;
    return out;
}

}  // namespace KelmControl::Services
