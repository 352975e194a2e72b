#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <optional>

namespace KelmControl::Services {

// One HTTP/1.1 request as the API reads it: header names in lower case.
struct HttpRequest {
    QByteArray Method;
    QByteArray Path;   // still percent-encoded
    QByteArray Query;  // after '?', still encoded
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    QHostAddress Peer;

    // The first header of that (lower-case) name; empty when absent.
    QByteArray Header(const QByteArray& name) const;
    bool KeepAlive() const;
};

struct HttpResponse {
    int Status = 200;
    QByteArray ContentType = "application/json";
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;
};

// Reads requests off a connection's bytes, refusing what the API never
// needs: bodies over MAX_BODY, heads over MAX_HEAD, chunked bodies.
class HttpRequestParser {
public:
    static constexpr qsizetype MAX_BODY = 64 * 1024;
    static constexpr qsizetype MAX_HEAD = 16 * 1024;

    struct Failure {
        int Status = 400;
        QByteArray Reason;
    };
    struct Result {
        // Set when a whole request is there; `Consumed` bytes make it up.
        std::optional<HttpRequest> Request;
        std::optional<Failure> Problem;
        qsizetype Consumed = 0;
    };

    // Looks at the start of `bytes`; neither a request nor a problem: more is needed.
    static Result Parse(const QByteArray& bytes);
};

QByteArray StatusText(int status);
// The response as it goes on the wire.
QByteArray Serialize(const HttpResponse& response, bool keepAlive);

}  // namespace KelmControl::Services
