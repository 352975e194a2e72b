#include "ApiService.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <vector>

#include "Services/ApiAdvertisement.h"
#include "Services/ChangeRequest.h"
#include "Services/EnglishReasons.h"
#include "Services/PresetStore.h"
#include "Services/ShowLogLine.h"
#include "Services/ShowLogReader.h"
#include "Services/UnitDirectory.h"
#include "Services/UnitFields.h"
#include "Services/UnitLease.h"
#include "Services/UnitRegistry.h"
#include "Services/UnitSnapshot.h"
#include "Services/Wakeup.h"
#include "Services/WebRemote.h"

namespace KelmControl::Services {

namespace {

using Model::EChangeResult;

constexpr qint64 MAX_HOLD_MS = 10 * 60 * 1000;
constexpr int AUTH_WAIT_MS = 10000;
constexpr int METER_MS = 100;
// The clients take turns within those 100 ms, a tenth of them every 10 ms:
// a hundred clients' meters at once would hold a change back for as long.
constexpr int METER_SLICES = 10;

QByteArray Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray Compact(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n';
}

HttpResponse Json(int status, const QJsonObject& object) {
    return HttpResponse{status, "application/json", Compact(object), {}};
}

HttpResponse Json(int status, const QJsonArray& array) {
    return HttpResponse{status, "application/json", Compact(array), {}};
}

HttpResponse Error(int status, const QString& text, QJsonObject more = {}) {
    more.insert(QStringLiteral("error"), text);
    return Json(status, more);
}

// A JSON object body, or the 400 that says where it is malformed.
std::variant<QJsonObject, HttpResponse> ParseObject(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        return Error(400, QStringLiteral("malformed JSON at offset %1: %2")
                              .arg(QString::number(error.offset), error.errorString()),
                     {{QStringLiteral("offset"), error.offset}});
    }
    if (!document.isObject()) return Error(400, QStringLiteral("the body must be a JSON object"));
    return document.object();
}

// A field's JSON value in the words `kelmctl set` takes.
QString ValueText(const QJsonValue& value) {
    if (value.isBool()) return value.toBool() ? QStringLiteral("on") : QStringLiteral("off");
    if (value.isDouble()) return QString::number(value.toDouble());
    if (value.isString()) return value.toString();
    return QStringLiteral("(not a string, number or boolean)");
}

QJsonObject UnitJson(const UnitLease& lease) {
    UnitSnapshot snapshot = UnitSnapshot::Of(lease);
    snapshot.Alive = snapshot.Alive && snapshot.StatusValid;
    QJsonObject json = snapshot.ToJson();
    // What "Not answering since ..." names on the web remote; only then, so
    // that an answering unit's object does not change with every status.
    const QDateTime last = lease.LastStatusTime();
    if (!snapshot.Alive && last.isValid()) {
        json.insert(QStringLiteral("last_status"), ShowLogLine::TimeText(last));
    }
    return json;
}

int StatusFor(EChangeResult result) {
    switch (result) {
        case EChangeResult::Confirmed: return 200;
        case EChangeResult::NotConfirmed: return 504;
        case EChangeResult::NotAnswering: return 409;
        case EChangeResult::Refused: break;
    }
    return 502;
}

QJsonObject ChangeMessage(const ChangeEntry& entry) {
    QJsonObject message = QJsonDocument::fromJson(ShowLogLine::Format(entry)).object();
    message.insert(QStringLiteral("type"), QStringLiteral("change"));
    return message;
}

// The log names kelmctl by its kind alone; an API client by its token's name.
ChangeSource SourceOf(const ApiService::Caller& caller) {
    return ChangeSource{caller.Kind,
                        caller.Kind == ChangeSource::EKind::Api ? caller.Name : QString(), {}};
}

QString MetricLabel(const QString& text) {
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")).replace(
        u'\n', QStringLiteral("\\n"));
    return out;
}

}  // namespace

struct ApiService::Client {
    QPointer<QWebSocket> Socket;
    bool Admitted = false;
    ApiService::Caller Who;
    bool Meters = false;
    std::map<QString, std::uint32_t> LastMeter;
    int MeterSlice = 0;  // its turn among METER_SLICES
    QTimer AuthWait;
};

ApiService::ApiService(Engine& engine, TokenSource tokens, QString showLogFolder, QObject* parent)
    : QObject(parent),
      m_engine(engine),
      m_tokens(std::move(tokens)),
      m_showLogFolder(std::move(showLogFolder)),
      m_server([this](HttpRequest request,
                      QPointer<QTcpSocket> socket) { return Handle(std::move(request), socket); },
               [this](const HttpRequest& request) { return CheckUpgrade(request); }) {
    connect(&m_server, &HttpServer::Answered, this, [this](int status) { ++m_answered[status]; });
    connect(&m_server, &HttpServer::WebSocketConnected, this, &ApiService::OnWebSocket);
    m_changeSubscription = m_engine.OnChange().Subscribe([this](void*, const ChangeEntry& entry) {
        ++m_changeResults[ChangeResultName(entry.Result)];
        Broadcast(ChangeMessage(entry));
    });
    // Raised on the delivery thread: only the counter is touched there.
    m_datagramSubscription = m_engine.Transport().OnDatagramReceived().Subscribe(
        [count = m_datagrams](void*, const Model::MessageReceivedArgs&) { ++*count; });
    connect(&m_poll, &QTimer::timeout, this, &ApiService::Poll);
    connect(&m_heartbeat, &QTimer::timeout, this, [this] {
        Broadcast({{QStringLiteral("type"), QStringLiteral("heartbeat")},
                   {QStringLiteral("time"), ShowLogLine::TimeText(QDateTime::currentDateTime())}});
    });
    connect(&m_meters, &QTimer::timeout, this, &ApiService::SendMeters);
    m_advertiser = [this](std::optional<quint16> port) {
        if (!port) {
            if (m_advertisement) m_advertisement->Withdraw();
            return;
        }
        if (!m_advertisement) m_advertisement = std::make_unique<ApiAdvertisement>();
        m_advertisement->Announce(*port);
    };
}

ApiService::~ApiService() {
    m_engine.OnChange().Unsubscribe(m_changeSubscription);
    m_engine.Transport().OnDatagramReceived().Unsubscribe(m_datagramSubscription);
    Stop();
}

void ApiService::SetAdvertiser(Advertiser advertiser) { m_advertiser = std::move(advertiser); }

bool ApiService::Start(const HttpSettings& settings) {
    m_settings = settings;
    const QHostAddress address = settings.AllowLan ? QHostAddress(QHostAddress::Any)
                                                   : QHostAddress(QHostAddress::LocalHost);
    if (!m_server.Listen(address, static_cast<quint16>(settings.Port))) {
        m_failure = QStringLiteral("HTTP port %1 cannot be used: %2")
                        .arg(QString::number(settings.Port), m_server.ErrorString());
        m_problem = ListenProblem{address.toString(), settings.Port, m_server.ErrorString()};
        m_advertiser(std::nullopt);
        emit ConditionChanged();
        return false;
    }
    m_failure.clear();
    m_problem.reset();
    if (!m_runtimePath.isEmpty()) {
        ApiRuntimeFile runtime{Port(), QCoreApplication::applicationPid(), ApiTokens::NewSecret()};
        const QString problem = ApiRuntimeFile::Write(m_runtimePath, runtime);
        if (problem.isEmpty()) {
            m_runtime = std::move(runtime);
        } else {
            qWarning("kelmctl cannot find this instance: %s", qPrintable(problem));
        }
    }
    m_poll.start(1000);
    m_heartbeat.start(m_heartbeatInterval);
    m_meters.start(METER_MS / METER_SLICES);
    // Bound to 127.0.0.1, nobody on the network could reach what is announced.
    m_advertiser(settings.AllowLan ? std::optional<quint16>(Port()) : std::nullopt);
    Poll();
    emit ConditionChanged();
    return true;
}

void ApiService::Stop() {
    m_server.Close();
    if (m_runtime) ApiRuntimeFile::RemoveIfOurs(m_runtimePath, *m_runtime);
    m_runtime.reset();
    m_advertiser(std::nullopt);
    m_failure.clear();
    m_problem.reset();
    m_poll.stop();
    m_heartbeat.stop();
    m_meters.stop();
    for (auto& [socket, client] : m_clients) {
        if (!client->Socket) continue;
        // Nothing of this service is called from a socket going away later.
        QObject::disconnect(client->Socket, nullptr, this, nullptr);
        client->Socket->abort();
        client->Socket->deleteLater();
    }
    m_clients.clear();
    for (auto& [id, lease] : m_leases) lease->Detach();
    m_leases.clear();
}

ApiService::Caller ApiService::FromToken(const QByteArray& secret) const {
    if (m_runtime && ApiTokens::Match({{QStringLiteral("kelmctl"), ApiToken::ERole::Operate,
                                        ApiTokens::HashOf(m_runtime->Token)}},
                                      secret)) {
        return Caller{0, QStringLiteral("kelmctl"), true, ChangeSource::EKind::Kelmctl};
    }
    const auto token = ApiTokens::Match(m_tokens(), secret);
    if (!token) return Caller{401, {}, false};
    return Caller{0, token->Name, token->Role == ApiToken::ERole::Operate};
}

ApiService::Caller ApiService::Identify(const QHostAddress& peer,
                                        const QByteArray& authorization) const {
    if (authorization.startsWith("Bearer ")) return FromToken(authorization.mid(7).trimmed());
    if (peer.isLoopback() && !m_settings.LocalNeedsToken) {
        return Caller{0, QStringLiteral("local"), true};
    }
    return Caller{401, {}, false};
}

bool ApiService::OverRate(const QString& client) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto& times = m_changeTimes[client];
    while (!times.empty() && times.front().msecsTo(now) >= 1000) times.pop_front();
    if (times.size() >= MAX_CHANGES_PER_SECOND) return true;
    times.push_back(now);
    return false;
}

std::optional<HttpResponse> ApiService::CheckUpgrade(const HttpRequest& request) const {
    if (request.Method != "GET" || request.Path != "/api/v1/events") {
        return Error(404, QStringLiteral("no WebSocket here; use /api/v1/events"));
    }
    // A page from elsewhere must not drive the units through a visitor's browser.
    const QByteArray origin = request.Header("origin");
    if (!origin.isEmpty()) {
        const QUrl url(QString::fromLatin1(origin));
        const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
        const QString host = QString::fromLatin1(request.Header("host"));
        const QString originHost =
            url.host(QUrl::FullyEncoded) + u':' + QString::number(url.port(defaultPort));
        const QString requestHost = host.contains(u':') && !host.endsWith(u']')
                                        ? host
                                        : host + u':' + QString::number(80);
        if (!url.isValid() || originHost.compare(requestHost, Qt::CaseInsensitive) != 0) {
            return Error(403, QStringLiteral("the Origin names another host or port"));
        }
    }
    // A wrong token is refused now; none may still come in the first message.
    if (!request.Header("authorization").isEmpty() &&
        Identify(request.Peer, request.Header("authorization")).Refusal) {
        return Error(401, QStringLiteral("unknown token"));
    }
    return std::nullopt;
}

QCoro::Task<std::shared_ptr<UnitLease>> ApiService::Lease(Model::DeviceInfoPtr info) {
    const QString id = info->Id();
    // Copied first: GCC 12 moves from the operand of co_return, the map's own pointer too.
    if (auto it = m_leases.find(id); it != m_leases.end()) {
        std::shared_ptr<UnitLease> held = it->second;
        co_return held;
    }
    QPointer<ApiService> self(this);
    const ChangeSource source{ChangeSource::EKind::Api, QStringLiteral("local"), {}};
    auto lease = co_await m_engine.Registry().Acquire(info->InstanceName(), id, source);
    if (!self || !lease) co_return lease;
    if (auto it = m_leases.find(id); it != m_leases.end()) {
        lease->Detach();  // another request opened it meanwhile
        std::shared_ptr<UnitLease> held = it->second;
        co_return held;
    }
    m_leases[id] = lease;
    co_return lease;
}

QCoro::Task<QJsonArray> ApiService::UnitsJson() {
    QPointer<ApiService> self(this);
    QJsonArray units;
    // Named: a temporary of a range-for does not live through a co_await under GCC 12.
    const QList<Model::DeviceInfoPtr> infos = m_engine.Directory().Units();
    for (const auto& info : infos) {
        auto lease = co_await Lease(info);
        if (!self) co_return units;
        if (lease) units.append(UnitJson(*lease));
    }
    co_return units;
}

QCoro::Task<HttpResponse> ApiService::Handle(HttpRequest request, QPointer<QTcpSocket> socket) {
    // The web remote's files hold no unit's data: they need no token.
    if (auto page = WebRemote::Serve(request)) co_return *page;
    const Caller caller = Identify(request.Peer, request.Header("authorization"));
    const QByteArray& method = request.Method;
    const QList<QByteArray> parts = request.Path.split('/');
    if (request.Path == "/metrics") {
        if (caller.Refusal) co_return Error(401, QStringLiteral("a token is needed"));
        if (method != "GET") co_return Error(405, QStringLiteral("GET only"));
        co_return Metrics();
    }
    if (parts.size() < 4 || parts[1] != "api" || parts[2] != "v1") {
        co_return Error(404, QStringLiteral("not found; the API is under /api/v1"));
    }
    if (caller.Refusal) {
        HttpResponse refusal = Error(401, QStringLiteral("a token is needed"));
        refusal.Headers.append(QPair<QByteArray, QByteArray>("WWW-Authenticate", "Bearer"));
        co_return refusal;
    }
    const bool changes = method != "GET";
    if (changes && !caller.CanOperate) {
        co_return Error(403, QStringLiteral("this token may only view"));
    }
    // kelmctl's --all on a large show sends one change per unit at once.
    if (changes && caller.Kind != ChangeSource::EKind::Kelmctl &&
        OverRate(caller.Name + u'@' + request.Peer.toString())) {
        co_return Error(429, QStringLiteral("more than 50 changes a second"));
    }
    const QByteArray& collection = parts[3];
    if (collection == "units") {
        if (parts.size() == 4) {
            if (method != "GET") co_return Error(405, QStringLiteral("GET only"));
            co_return Json(200, co_await UnitsJson());
        }
        const QString text = QUrl::fromPercentEncoding(parts[4]);
        const auto lookup = m_engine.Directory().Find(text);
        if (!lookup.Unit) {
            if (!lookup.Problem.isEmpty()) {
                QJsonArray candidates;
                for (const auto& unit : lookup.Candidates) {
                    candidates.append(QJsonObject{{QStringLiteral("name"), unit->InstanceName()},
                                                  {QStringLiteral("id"), unit->Id()}});
                }
                co_return Error(400, lookup.Problem, {{QStringLiteral("candidates"), candidates}});
            }
            co_return Error(404, QStringLiteral("unit \"%1\" not found").arg(text));
        }
        if (parts.size() == 5) {
            if (method == "GET") {
                auto lease = co_await Lease(lookup.Unit);
                if (!lease) co_return Error(502, QStringLiteral("the unit could not be opened"));
                co_return Json(200, UnitJson(*lease));
            }
            if (method == "PATCH") co_return co_await Patch(lookup.Unit, request.Body, caller);
            co_return Error(405, QStringLiteral("GET or PATCH"));
        }
        if (parts.size() == 6 && (parts[5] == "press" || parts[5] == "release")) {
            if (method != "POST") co_return Error(405, QStringLiteral("POST only"));
            co_return co_await Press(lookup.Unit, request.Body, caller, parts[5] == "press",
                                     socket);
        }
        co_return Error(404, QStringLiteral("not found"));
    }
    if (collection == "presets") {
        if (parts.size() == 4) {
            if (method != "GET") co_return Error(405, QStringLiteral("GET only"));
            co_return Presets();
        }
        if (parts.size() == 6 && parts[5] == "apply") {
            if (method != "POST") co_return Error(405, QStringLiteral("POST only"));
            co_return co_await ApplyPreset(QUrl::fromPercentEncoding(parts[4]), request.Body,
                                           caller);
        }
        co_return Error(404, QStringLiteral("not found"));
    }
    if (collection == "log" && parts.size() == 4) {
        if (method != "GET") co_return Error(405, QStringLiteral("GET only"));
        co_return Log(request.Query);
    }
    if (collection == "events") {
        co_return Error(400, QStringLiteral("/api/v1/events is a WebSocket"));
    }
    co_return Error(404, QStringLiteral("not found"));
}

QCoro::Task<HttpResponse> ApiService::Patch(Model::DeviceInfoPtr info, QByteArray body,
                                            Caller caller) {
    const auto parsed = ParseObject(body);
    if (const auto* problem = std::get_if<HttpResponse>(&parsed)) co_return *problem;
    const QJsonObject fields = std::get<QJsonObject>(parsed);
    if (fields.isEmpty()) co_return Error(400, QStringLiteral("no fields to change"));
    Model::SettingsChange change;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString value = ValueText(it.value());
        if (const auto refusal = UnitFields::ParseField(it.key(), value, change)) {
            QJsonObject more{{QStringLiteral("field"), it.key()}};
            if (refusal->Kind == UnitFields::FieldRefusal::EKind::UnknownField) {
                more.insert(QStringLiteral("accepted"),
                            QJsonArray::fromStringList(UnitFields::SettingNames()));
            } else {
                more.insert(QStringLiteral("accepted"), UnitFields::AcceptedValues(it.key()));
            }
            co_return Error(400, EnglishText(*refusal), more);
        }
    }
    QPointer<ApiService> self(this);
    auto lease = co_await Lease(info);
    if (!self) co_return Error(500, QStringLiteral("stopping"));
    if (!lease) co_return Error(502, QStringLiteral("the unit could not be opened"));
    const ChangeSource source = SourceOf(caller);
    const EChangeResult result =
        co_await RequestWhenAnswering(lease, change, source, m_confirmTimeout);
    QJsonObject answer = UnitJson(*lease);
    answer.insert(QStringLiteral("result"), ChangeResultText(result));
    co_return Json(StatusFor(result), answer);
}

QCoro::Task<HttpResponse> ApiService::Press(Model::DeviceInfoPtr info, QByteArray body,
                                            Caller caller, bool press,
                                            QPointer<QTcpSocket> socket) {
    const auto parsed = ParseObject(body);
    if (const auto* problem = std::get_if<HttpResponse>(&parsed)) co_return *problem;
    const QJsonObject object = std::get<QJsonObject>(parsed);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != QLatin1String("button") && it.key() != QLatin1String("hold_ms")) {
            co_return Error(400, QStringLiteral("unknown field \"%1\"").arg(it.key()),
                            {{QStringLiteral("field"), it.key()},
                             {QStringLiteral("accepted"), QStringLiteral("button|hold_ms")}});
        }
    }
    const QString button = object.value(QStringLiteral("button")).toString();
    if (button != UnitFields::TALKBACK && button != UnitFields::PROGRAM) {
        co_return Error(400, QStringLiteral("bad button"),
                        {{QStringLiteral("field"), QStringLiteral("button")},
                         {QStringLiteral("accepted"), QStringLiteral("talkback|program")}});
    }
    std::optional<qint64> hold;
    if (object.contains(QStringLiteral("hold_ms"))) {
        const QJsonValue value = object.value(QStringLiteral("hold_ms"));
        const double ms = value.toDouble(-1);
        if (!press || !value.isDouble() || ms < 0 || ms > MAX_HOLD_MS || ms != std::floor(ms)) {
            co_return Error(400, QStringLiteral("bad hold_ms"),
                            {{QStringLiteral("field"), QStringLiteral("hold_ms")},
                             {QStringLiteral("accepted"),
                              QStringLiteral("0 to 600000, with press only")}});
        }
        hold = static_cast<qint64>(ms);
    }
    QPointer<ApiService> self(this);
    const auto timeout = m_confirmTimeout;
    auto lease = co_await Lease(info);
    if (!self) co_return Error(500, QStringLiteral("stopping"));
    if (!lease) co_return Error(502, QStringLiteral("the unit could not be opened"));
    const ChangeSource source = SourceOf(caller);
    auto stateChange = [&button](bool on) {
        Model::SettingsChange change;
        (button == UnitFields::TALKBACK ? change.TalkbackState : change.ProgramState) = on;
        return change;
    };
    EChangeResult result =
        co_await RequestWhenAnswering(lease, stateChange(press), source, timeout);
    if (self && result == EChangeResult::Confirmed && hold) {
        // Held until the time is up or the client goes, whichever is first.
        Wakeup wakeup;
        bool gone = !socket || socket->state() != QAbstractSocket::ConnectedState;
        if (socket) {
            QObject::connect(socket, &QTcpSocket::disconnected, &wakeup, [&] {
                gone = true;
                wakeup.Wake();
            });
        }
        co_await wakeup.WaitUntil([&gone] { return gone; }, std::chrono::milliseconds(*hold));
        result = co_await RequestWhenAnswering(lease, stateChange(false), source, timeout);
    }
    QJsonObject answer = UnitJson(*lease);
    answer.insert(QStringLiteral("result"), ChangeResultText(result));
    co_return Json(StatusFor(result), answer);
}

HttpResponse ApiService::Presets() const {
    const PresetStore store;
    return Json(200, QJsonArray::fromStringList(store.List()));
}

QCoro::Task<HttpResponse> ApiService::ApplyPreset(QString name, QByteArray body, Caller caller) {
    const auto parsed = ParseObject(body);
    if (const auto* problem = std::get_if<HttpResponse>(&parsed)) co_return *problem;
    const QJsonObject object = std::get<QJsonObject>(parsed);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != QLatin1String("units")) {
            co_return Error(400, QStringLiteral("unknown field \"%1\"").arg(it.key()),
                            {{QStringLiteral("field"), it.key()},
                             {QStringLiteral("accepted"), QStringLiteral("units")}});
        }
    }
    const QJsonArray names = object.value(QStringLiteral("units")).toArray();
    if (names.isEmpty()) co_return Error(400, QStringLiteral("\"units\" must list the units"));
    QPointer<ApiService> self(this);
    // The user's folder may be slow (a network home): read off the UI thread.
    const PresetStore store;
    auto loaded = co_await store.LoadInBackground(name);
    if (!self) co_return Error(500, QStringLiteral("stopping"));
    if (auto* problem = std::get_if<PresetProblem>(&loaded)) {
        co_return Error(404, EnglishText(*problem));
    }
    const Model::SettingsChange settings = std::get<Model::SettingsChange>(loaded);
    // Every unit is found and opened before anything is sent.
    QList<std::shared_ptr<UnitLease>> leases;
    QStringList texts;
    for (const QJsonValue& value : names) {
        const QString text = value.toString();
        const auto lookup = m_engine.Directory().Find(text);
        if (!lookup.Unit) {
            co_return Error(lookup.Problem.isEmpty() ? 404 : 400,
                            lookup.Problem.isEmpty()
                                ? QStringLiteral("unit \"%1\" not found").arg(text)
                                : lookup.Problem);
        }
        auto lease = co_await Lease(lookup.Unit);
        if (!self) co_return Error(500, QStringLiteral("stopping"));
        if (!lease) co_return Error(502, QStringLiteral("the unit could not be opened"));
        leases << lease;
        texts << text;
    }
    const ChangeSource source{ChangeSource::EKind::Preset, name, caller.Kind};
    std::vector<QCoro::Task<EChangeResult>> running;
    for (const auto& lease : leases) {
        running.push_back(RequestWhenAnswering(lease, settings, source, m_confirmTimeout));
    }
    QJsonArray results;
    for (std::size_t i = 0; i < running.size(); ++i) {
        const EChangeResult result = co_await std::move(running[i]);
        const auto index = static_cast<qsizetype>(i);
        results.append(QJsonObject{{QStringLiteral("unit"), texts[index]},
                                   {QStringLiteral("id"), leases[index]->Id()},
                                   {QStringLiteral("result"), ChangeResultText(result)}});
    }
    co_return Json(200, results);
}

HttpResponse ApiService::Log(const QByteArray& query) const {
    const QUrlQuery parameters(QString::fromUtf8(query));
    QDateTime since = QDateTime::currentDateTime().addSecs(-3600);
    if (parameters.hasQueryItem(QStringLiteral("since"))) {
        since = QDateTime::fromString(
            parameters.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded),
            Qt::ISODateWithMs);
        if (!since.isValid()) {
            return Error(400, QStringLiteral("bad since"),
                         {{QStringLiteral("field"), QStringLiteral("since")},
                          {QStringLiteral("accepted"),
                           QStringLiteral("a time in ISO 8601, e.g. 2027-01-01T14:00:00Z")}});
        }
    }
    const QString unit = parameters.queryItemValue(QStringLiteral("unit"), QUrl::FullyDecoded);
    QList<ChangeEntry> entries = ShowLogReader::ReadRecent(m_showLogFolder, since, 4 << 20);
    QJsonArray out;
    // Oldest first, as kelmctl log prints them.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (it->Time < since) continue;
        if (!unit.isEmpty() && it->UnitId != unit &&
            it->UnitName.compare(unit, Qt::CaseInsensitive) != 0) {
            continue;
        }
        out.append(QJsonDocument::fromJson(ShowLogLine::Format(*it)).object());
    }
    return Json(200, out);
}

HttpResponse ApiService::Metrics() const {
    QString text;
    text += QStringLiteral("# TYPE kelm_unit_up gauge\n");
    QString ages = QStringLiteral("# TYPE kelm_unit_last_status_age_seconds gauge\n");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto& [id, lease] : m_leases) {
        const QString labels = QStringLiteral("{id=\"%1\",name=\"%2\"}")
                                   .arg(MetricLabel(id), MetricLabel(lease->Name()));
        const bool up = lease->Alive() && lease->Status().IsValid();
        text += QStringLiteral("kelm_unit_up") + labels + (up ? QStringLiteral(" 1\n")
                                                              : QStringLiteral(" 0\n"));
        const QDateTime last = lease->LastStatusTime();
        if (last.isValid()) {
            ages += QStringLiteral("kelm_unit_last_status_age_seconds") + labels + u' ' +
                    QString::number(static_cast<double>(last.msecsTo(now)) / 1000.0) + u'\n';
        }
    }
    text += ages;
    text += QStringLiteral("# TYPE kelm_changes_total counter\n");
    for (const auto& [result, count] : m_changeResults) {
        text += QStringLiteral("kelm_changes_total{result=\"%1\"} %2\n")
                    .arg(result, QString::number(count));
    }
    text += QStringLiteral("# TYPE kelm_datagrams_received_total counter\n"
                           "kelm_datagrams_received_total ") +
            QString::number(m_datagrams->load()) + u'\n';
    const Model::TrafficCounters& traffic = m_engine.Manager().Counters();
    text += QStringLiteral("# TYPE kelm_resends_total counter\nkelm_resends_total ") +
            QString::number(traffic.resends.load(std::memory_order_relaxed)) + u'\n';
    text += QStringLiteral("# TYPE kelm_datagrams_dropped_total counter\n"
                           "kelm_datagrams_dropped_total ") +
            QString::number(traffic.datagramsDropped.load(std::memory_order_relaxed)) + u'\n';
    text += QStringLiteral("# TYPE kelm_http_requests_total counter\n");
    for (const auto& [status, count] : m_answered) {
        text += QStringLiteral("kelm_http_requests_total{code=\"%1\"} %2\n")
                    .arg(QString::number(status), QString::number(count));
    }
    text += QStringLiteral("# TYPE kelm_websocket_clients gauge\nkelm_websocket_clients ") +
            QString::number(m_clients.size()) + u'\n';
    return HttpResponse{200, "text/plain; version=0.0.4", text.toUtf8(), {}};
}

void ApiService::OnWebSocket(QWebSocket* socket) {
    socket->setParent(this);
    auto client = std::make_unique<Client>();
    client->Socket = socket;
    // Kept for the client's life: a turn that moved could serve it twice within 100 ms.
    client->MeterSlice = m_nextMeterSlice;
    m_nextMeterSlice = (m_nextMeterSlice + 1) % METER_SLICES;
    client->Who = Identify(socket->peerAddress(), socket->request().rawHeader("Authorization"));
    client->Admitted = client->Who.Refusal == 0;
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& text) { OnMessage(socket, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        m_clients.erase(socket);
        socket->deleteLater();
    });
    client->AuthWait.setSingleShot(true);
    connect(&client->AuthWait, &QTimer::timeout, socket, [socket] {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no token"));
    });
    const bool admitted = client->Admitted;
    if (!admitted) client->AuthWait.start(AUTH_WAIT_MS);
    m_clients[socket] = std::move(client);
    if (admitted) Welcome(QPointer<QWebSocket>(socket));
}

QCoro::Task<> ApiService::Welcome(QPointer<QWebSocket> socket) {
    QPointer<ApiService> self(this);
    const QJsonArray units = co_await UnitsJson();
    if (!self || !socket) co_return;
    const auto client = m_clients.find(socket.data());
    if (client == m_clients.end()) co_return;
    // The web remote shows a view token's holder the tallies alone.
    const QString role = client->second->Who.CanOperate ? QStringLiteral("operate")
                                                         : QStringLiteral("view");
    socket->sendTextMessage(QString::fromUtf8(
        Compact(QJsonObject{{QStringLiteral("type"), QStringLiteral("snapshot")},
                            {QStringLiteral("role"), role},
                            {QStringLiteral("units"), units}})));
}

void ApiService::OnMessage(QWebSocket* socket, const QString& text) {
    const auto it = m_clients.find(socket);
    if (it == m_clients.end()) return;
    Client& client = *it->second;
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = message.value(QStringLiteral("type")).toString();
    if (!client.Admitted) {
        const Caller who = type == QLatin1String("auth")
                               ? FromToken(message.value(QStringLiteral("token")).toString().toUtf8())
                               : Caller{401, {}, false};
        if (who.Refusal) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          QStringLiteral("unknown token"));
            return;
        }
        client.Who = who;
        client.Admitted = true;
        client.AuthWait.stop();
        Welcome(QPointer<QWebSocket>(socket));
        return;
    }
    if (type == QLatin1String("subscribe")) {
        client.Meters = message.value(QStringLiteral("meters")).toBool();
        return;
    }
    if (type == QLatin1String("auth")) return;
    socket->sendTextMessage(QString::fromUtf8(
        Compact(QJsonObject{{QStringLiteral("type"), QStringLiteral("error")},
                            {QStringLiteral("error"),
                             QStringLiteral("unknown message; accepted: subscribe, auth")}})));
}

void ApiService::Broadcast(const QJsonObject& message) {
    const QString text = QString::fromUtf8(Compact(message));
    for (auto& [socket, client] : m_clients) {
        if (client->Admitted && client->Socket) client->Socket->sendTextMessage(text);
    }
}

void ApiService::Poll() {
    QSet<QString> present;
    for (const auto& info : m_engine.Directory().Units()) {
        present.insert(info->Id());
        if (!m_leases.count(info->Id())) {
            QPointer<ApiService> self(this);
            [](QPointer<ApiService> self, Model::DeviceInfoPtr info) -> QCoro::Task<> {
                auto lease = co_await self->Lease(info);
                if (!self || !lease) co_return;
                self->Broadcast({{QStringLiteral("type"), QStringLiteral("found")},
                                 {QStringLiteral("unit"), UnitJson(*lease)}});
            }(self, info);
        }
    }
    for (auto it = m_leases.begin(); it != m_leases.end();) {
        if (present.contains(it->first)) {
            const bool alive = it->second->Alive() && it->second->Status().IsValid();
            auto [known, inserted] = m_alive.try_emplace(it->first, alive);
            if (!inserted && known->second != alive) {
                known->second = alive;
                Broadcast({{QStringLiteral("type"), QStringLiteral("alive")},
                           {QStringLiteral("id"), it->first},
                           {QStringLiteral("alive"), alive}});
            }
            ++it;
            continue;
        }
        Broadcast({{QStringLiteral("type"), QStringLiteral("lost")},
                   {QStringLiteral("id"), it->first}});
        it->second->Detach();
        m_alive.erase(it->first);
        it = m_leases.erase(it);
    }
}

void ApiService::SendMeters() {
    const int turn = m_meterTurn;
    m_meterTurn = (m_meterTurn + 1) % METER_SLICES;
    const auto served = [turn](const Client& client) {
        return client.Admitted && client.Meters && client.Socket && client.MeterSlice == turn;
    };
    const bool wanted = std::any_of(m_clients.begin(), m_clients.end(),
                                    [&](const auto& entry) { return served(*entry.second); });
    if (!wanted) return;
    // Each unit read, and its message worded, once for every client.
    struct Level {
        const QString& Id;
        std::uint32_t Value;
        QString Message;
    };
    std::vector<Level> levels;
    levels.reserve(m_leases.size());
    for (const auto& [id, lease] : m_leases) {
        const auto& status = lease->Status();
        if (status.IsValid()) levels.push_back({id, status.MeterLevel(), QString()});
    }
    for (auto& [socket, client] : m_clients) {
        if (!served(*client)) continue;
        for (Level& level : levels) {
            auto [last, inserted] = client->LastMeter.try_emplace(level.Id, level.Value);
            if (!inserted && last->second == level.Value) continue;
            last->second = level.Value;
            if (level.Message.isEmpty()) {
                level.Message = QString::fromUtf8(
                    Compact(QJsonObject{{QStringLiteral("type"), QStringLiteral("meter")},
                                        {QStringLiteral("id"), level.Id},
                                        {QStringLiteral("meter"), static_cast<qint64>(level.Value)}}));
            }
            client->Socket->sendTextMessage(level.Message);
        }
    }
}

}  // namespace KelmControl::Services
