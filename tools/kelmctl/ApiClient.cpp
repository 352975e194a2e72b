#include "ApiClient.h"

#include <QJsonDocument>
#include <QCoroSignal>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <chrono>

#include "InterruptSignal.h"

namespace KelmControl::Tools {

namespace {

using namespace std::chrono_literals;

// How often an interruptible request looks for a signal.
constexpr auto SIGNAL_LOOK = 50ms;
constexpr int TRANSFER_TIMEOUT_MS = 30000;

}  // namespace

ApiClient::ApiClient(Services::ApiRuntimeFile instance) : m_instance(std::move(instance)) {
    // 127.0.0.1 is never reached through a proxy the environment names.
    m_network.setProxy(QNetworkProxy::NoProxy);
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QByteArray ApiClient::UnitPath(const QString& unit) {
    return "/api/v1/units/" + QUrl::toPercentEncoding(unit);
}

QNetworkRequest ApiClient::RequestFor(const QByteArray& path, const QByteArray& scheme) const {
    QNetworkRequest request(QUrl::fromEncoded(scheme + "://127.0.0.1:" +
                                              QByteArray::number(m_instance.Port) + path,
                                              QUrl::StrictMode));
    request.setRawHeader("Authorization", "Bearer " + m_instance.Token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // An instance that hangs ends the command instead of holding it (a change
    // answers within its confirmation time).
    request.setTransferTimeout(TRANSFER_TIMEOUT_MS);
    // One request, one connection: nothing idles on the instance afterwards.
    request.setRawHeader("Connection", "close");
    return request;
}

QNetworkRequest ApiClient::EventsRequest() const { return RequestFor("/api/v1/events", "ws"); }

QCoro::Task<ApiAnswer> ApiClient::Get(const QByteArray& path) {
    return Run("GET", path, {}, false);
}

QCoro::Task<ApiAnswer> ApiClient::Send(const QByteArray& method, const QByteArray& path,
                                       const QJsonObject& body) {
    return Run(method, path, QJsonDocument(body).toJson(QJsonDocument::Compact), false);
}

QCoro::Task<ApiAnswer> ApiClient::SendInterruptibly(const QByteArray& method,
                                                    const QByteArray& path,
                                                    const QJsonObject& body) {
    return Run(method, path, QJsonDocument(body).toJson(QJsonDocument::Compact), true);
}

QCoro::Task<ApiAnswer> ApiClient::Run(QByteArray method, QByteArray path, QByteArray body,
                                      bool interruptible) {
    QPointer<QNetworkReply> reply =
        m_network.sendCustomRequest(RequestFor(path), method, method == "GET" ? QByteArray() : body);
    ApiAnswer answer;
    if (interruptible) {
        while (reply && !reply->isFinished()) {
            if (const int signal = co_await InterruptSignal::Sleep(SIGNAL_LOOK)) {
                answer.Signal = signal;
                answer.Failure = QStringLiteral("interrupted");
                if (reply) {
                    reply->abort();
                    reply->deleteLater();
                }
                co_return answer;
            }
        }
    } else if (!reply->isFinished()) {
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    }
    if (!reply) {
        answer.Failure = QStringLiteral("the request was dropped");
        co_return answer;
    }
    reply->deleteLater();
    answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    if (answer.Status == 0) {
        answer.Failure = reply->errorString();
        co_return answer;
    }
    const QJsonDocument document = QJsonDocument::fromJson(data);
    answer.Body = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    co_return answer;
}

}  // namespace KelmControl::Tools
