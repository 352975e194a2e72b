#include "HttpServer.h"

#include <QTimer>

namespace KelmControl::Services {

namespace {

const char* const BUSY = "kelmHttpBusy";
const char* const IDLE = "kelmHttpIdle";

QTimer* IdleTimer(QTcpSocket* socket) {
    return socket->property(IDLE).value<QTimer*>();
}

bool IsUpgrade(const HttpRequest& request) {
    return request.Header("upgrade").toLower() == "websocket";
}

}  // namespace

HttpServer::HttpServer(Handler handler, UpgradeCheck upgrade, QObject* parent)
    : QObject(parent),
      m_handler(std::move(handler)),
      m_upgrade(std::move(upgrade)),
      m_webSockets(QStringLiteral("kelmcontrol"), QWebSocketServer::NonSecureMode) {
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::Accept);
    connect(&m_webSockets, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = m_webSockets.nextPendingConnection()) {
            emit WebSocketConnected(socket);
        }
    });
}

HttpServer::~HttpServer() = default;

bool HttpServer::Listen(const QHostAddress& address, quint16 port) {
    Close();
    return m_server.listen(address, port);
}

void HttpServer::Close() {
    m_server.close();
    // The connections taken go too: one from the LAN must not keep what new
    // settings refuse, nor one to a server that was turned off.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
        socket->abort();
    }
}

void HttpServer::Accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Small answers and WebSocket messages go at once: held back for the
        // peer's delayed acknowledgement, a change reached clients 40 ms late.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(IDLE_MS);
        connect(idle, &QTimer::timeout, socket, [socket] {
            // Never while a request is being answered: a hold may run long.
            if (!socket->property(BUSY).toBool()) socket->abort();
        });
        socket->setProperty(IDLE, QVariant::fromValue(idle));
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        idle->start();
    }
}

void HttpServer::ReadFrom(QTcpSocket* socket) {
    if (socket->property(BUSY).toBool()) return;
    IdleTimer(socket)->start();
    // Peeked, not read: an upgrade leaves its head for the WebSocket server.
    const QByteArray bytes = socket->peek(socket->bytesAvailable());
    const auto parsed = HttpRequestParser::Parse(bytes);
    if (parsed.Problem) {
        socket->readAll();
        HttpResponse response{parsed.Problem->Status, "application/json",
                              "{\"error\":\"" + parsed.Problem->Reason + "\"}\n",
                              {}};
        Send(socket, response, false);
        return;
    }
    if (!parsed.Request) return;
    HttpRequest request = *parsed.Request;
    request.Peer = socket->peerAddress();
    if (IsUpgrade(request)) {
        if (auto refusal = m_upgrade(request)) {
            socket->readAll();
            Send(socket, *refusal, false);
            return;
        }
        disconnect(socket, nullptr, this, nullptr);
        delete IdleTimer(socket);
        socket->setProperty(IDLE, {});
        disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        emit Answered(101);
        m_webSockets.handleConnection(socket);
        return;
    }
    socket->read(parsed.Consumed);
    socket->setProperty(BUSY, true);
    Answer(QPointer<QTcpSocket>(socket), std::move(request));
}

QCoro::Task<> HttpServer::Answer(QPointer<QTcpSocket> socket, HttpRequest request) {
    QPointer<HttpServer> self(this);
    const bool keepAlive = request.KeepAlive();
    const HttpResponse response = co_await m_handler(std::move(request), socket);
    if (!self || !socket || socket->state() != QAbstractSocket::ConnectedState) co_return;
    socket->setProperty(BUSY, false);
    Send(socket, response, keepAlive);
    // A request that came in behind this one.
    if (keepAlive && socket->bytesAvailable() > 0) {
        QTimer::singleShot(0, socket, [self, s = socket.data()] {
            if (self) self->ReadFrom(s);
        });
    }
}

void HttpServer::Send(QTcpSocket* socket, const HttpResponse& response, bool keepAlive) {
    socket->write(Serialize(response, keepAlive));
    emit Answered(response.Status);
    if (!keepAlive) {
        socket->disconnectFromHost();
    } else if (QTimer* idle = IdleTimer(socket)) {
        idle->start();
    }
}

}  // namespace KelmControl::Services
