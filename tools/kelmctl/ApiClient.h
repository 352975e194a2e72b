#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>

#include "Services/ApiRuntimeFile.h"

namespace KelmControl::Tools {

// One answer of the running instance's API.
struct ApiAnswer {
    // The HTTP status; 0 when none came (the instance went away or is not there).
    int Status = 0;
    QJsonValue Body;
    // Why no answer came.
    QString Failure;
    // The signal that ended the wait (an interruptible request only), 0 otherwise.
    int Signal = 0;

    QJsonObject Object() const { return Body.toObject(); }
    QJsonArray Array() const { return Body.toArray(); }
};

// kelmctl's side of the API of a KelmControl on this machine (the window or
// `kelmctl serve`), reached on 127.0.0.1 with the token of its runtime file.
// Main thread.
class ApiClient {
public:
    explicit ApiClient(Services::ApiRuntimeFile instance);

    // `path` already percent-encoded, from "/api/v1".
    QCoro::Task<ApiAnswer> Get(const QByteArray& path);
    QCoro::Task<ApiAnswer> Send(const QByteArray& method, const QByteArray& path,
                                const QJsonObject& body);
    // The same, ended early by a caught signal (InterruptSignal::Catch): the
    // request is then dropped and the answer carries the signal.
    QCoro::Task<ApiAnswer> SendInterruptibly(const QByteArray& method, const QByteArray& path,
                                             const QJsonObject& body);

    // For the events' WebSocket: its URL with the token's header.
    QNetworkRequest EventsRequest() const;
    int Port() const { return m_instance.Port; }

    // "/api/v1/units/Booth%201": a unit as the command line named it.
    static QByteArray UnitPath(const QString& unit);

private:
    QNetworkRequest RequestFor(const QByteArray& path, const QByteArray& scheme = "http") const;
    QCoro::Task<ApiAnswer> Run(QByteArray method, QByteArray path, QByteArray body,
                               bool interruptible);

    Services::ApiRuntimeFile m_instance;
    QNetworkAccessManager m_network;
};

}  // namespace KelmControl::Tools
