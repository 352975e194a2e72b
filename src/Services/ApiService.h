#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>

#include "Services/ApiRuntimeFile.h"
#include "Services/ApiTokens.h"
#include "Services/Engine.h"
#include "Services/HttpServer.h"
#include "Services/HttpSettings.h"

namespace KelmControl::Services {

class ApiAdvertisement;
class UnitLease;

// The HTTP and WebSocket API on the engine: units, changes, presets, the
// show log, live events and metrics. It leases every unit the directory
// knows, so its state is live and the change feed covers them. UI thread.
class ApiService : public QObject {
    Q_OBJECT
public:
    // Read at every check, so tokens added or removed elsewhere count at once.
    using TokenSource = std::function<QList<ApiToken>()>;

    ApiService(Engine& engine, TokenSource tokens, QString showLogFolder,
               QObject* parent = nullptr);
    ~ApiService() override;

    // Listens as the settings say; false (and ListenFailure) when the port cannot be had.
    bool Start(const HttpSettings& settings);
    void Stop();
    bool IsRunning() const { return m_server.IsListening(); }
    quint16 Port() const { return m_server.Port(); }
    // "" when listening or stopped.
    QString ListenFailure() const { return m_failure; }
    // The same, in parts for the window's own wording.
    struct ListenProblem {
        QString Address;
        int Port = 0;
        QString SystemError;
    };
    std::optional<ListenProblem> Problem() const { return m_problem; }
    void SetConfirmTimeout(std::chrono::milliseconds timeout) { m_confirmTimeout = timeout; }
    // While listening, leaves the port and a token of this run at `path` for
    // kelmctl on this machine (ApiRuntimeFile); changes made with that token
    // are kelmctl's. Takes effect at the next Start.
    void PublishRuntimeFile(QString path) { m_runtimePath = std::move(path); }
    // Told the port while the LAN is served, none once it is not (by default
    // the DNS-SD announcement).
    using Advertiser = std::function<void(std::optional<quint16>)>;
    void SetAdvertiser(Advertiser advertiser);
    // HEARTBEAT_MS unless set; taken at the next Start.
    void SetHeartbeatInterval(std::chrono::milliseconds interval) { m_heartbeatInterval = interval; }

    static constexpr int MAX_CHANGES_PER_SECOND = 50;
    static constexpr int HEARTBEAT_MS = 10000;

signals:
    void ConditionChanged();

public:
    struct Caller {
        int Refusal = 0;  // 0: admitted; else 401
        QString Name;     // the token's name, or "local"
        bool CanOperate = false;
        // Kelmctl for the runtime file's token.
        ChangeSource::EKind Kind = ChangeSource::EKind::Api;
    };

private:
    struct Client;

    Caller Identify(const QHostAddress& peer, const QByteArray& authorization) const;
    Caller FromToken(const QByteArray& secret) const;
    QCoro::Task<HttpResponse> Handle(HttpRequest request, QPointer<QTcpSocket> socket);
    std::optional<HttpResponse> CheckUpgrade(const HttpRequest& request) const;
    bool OverRate(const QString& client);

    QCoro::Task<std::shared_ptr<UnitLease>> Lease(Model::DeviceInfoPtr info);
    QCoro::Task<QJsonArray> UnitsJson();
    QCoro::Task<HttpResponse> Patch(Model::DeviceInfoPtr info, QByteArray body, Caller caller);
    QCoro::Task<HttpResponse> Press(Model::DeviceInfoPtr info, QByteArray body, Caller caller,
                                    bool press, QPointer<QTcpSocket> socket);
    QCoro::Task<HttpResponse> ApplyPreset(QString name, QByteArray body, Caller caller);
    HttpResponse Presets() const;
    HttpResponse Log(const QByteArray& query) const;
    HttpResponse Metrics() const;

    void OnWebSocket(QWebSocket* socket);
    QCoro::Task<> Welcome(QPointer<QWebSocket> socket);
    void OnMessage(QWebSocket* socket, const QString& text);
    void Broadcast(const QJsonObject& message);
    void Poll();
    void SendMeters();

    Engine& m_engine;
    TokenSource m_tokens;
    QString m_showLogFolder;
    HttpSettings m_settings;
    HttpServer m_server;
    QString m_failure;
    std::optional<ListenProblem> m_problem;
    QString m_runtimePath;
    std::optional<ApiRuntimeFile> m_runtime;
    std::chrono::milliseconds m_confirmTimeout{5000};
    std::chrono::milliseconds m_heartbeatInterval{HEARTBEAT_MS};
    std::unique_ptr<ApiAdvertisement> m_advertisement;
    Advertiser m_advertiser;
    std::map<QString, std::shared_ptr<UnitLease>> m_leases;
    std::map<QString, bool> m_alive;
    std::map<QWebSocket*, std::unique_ptr<Client>> m_clients;
    std::map<QString, std::deque<QDateTime>> m_changeTimes;
    std::map<int, qint64> m_answered;
    std::map<QString, qint64> m_changeResults;
    std::shared_ptr<std::atomic<qint64>> m_datagrams = std::make_shared<std::atomic<qint64>>(0);
    Platform::SubscriptionId m_changeSubscription = 0;
    Platform::SubscriptionId m_datagramSubscription = 0;
    QTimer m_poll;
    QTimer m_heartbeat;
    QTimer m_meters;
    int m_meterTurn = 0;
    int m_nextMeterSlice = 0;
};

}  // namespace KelmControl::Services
