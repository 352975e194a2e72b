#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocketServer>
#include <functional>
#include <optional>

#include "Services/HttpRequest.h"

namespace KelmControl::Services {

// A small HTTP/1.1 server for the API on the UI thread's event loop: one
// request at a time per connection (the next is read once the answer is
// out), idle connections closed after IDLE_MS, and WebSocket upgrades
// handed to Qt WebSockets once `upgrade` lets them through.
class HttpServer : public QObject {
    Q_OBJECT
public:
    static constexpr int IDLE_MS = 30000;

    // The connection is given so a long request can notice its client going.
    using Handler = std::function<QCoro::Task<HttpResponse>(HttpRequest, QPointer<QTcpSocket>)>;
    // A refusal for an upgrade request, or none to accept it.
    using UpgradeCheck = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

    HttpServer(Handler handler, UpgradeCheck upgrade, QObject* parent = nullptr);
    ~HttpServer() override;

    bool Listen(const QHostAddress& address, quint16 port);
    QString ErrorString() const { return m_server.errorString(); }
    bool IsListening() const { return m_server.isListening(); }
    quint16 Port() const { return m_server.serverPort(); }
    void Close();

signals:
    void Answered(int status);
    void WebSocketConnected(QWebSocket* socket);

private:
    void Accept();
    void ReadFrom(QTcpSocket* socket);
    QCoro::Task<> Answer(QPointer<QTcpSocket> socket, HttpRequest request);
    void Send(QTcpSocket* socket, const HttpResponse& response, bool keepAlive);

    Handler m_handler;
    UpgradeCheck m_upgrade;
    QTcpServer m_server;
    QWebSocketServer m_webSockets;
};

}  // namespace KelmControl::Services
