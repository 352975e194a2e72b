#include "Services/OscService.h"

#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <set>

#include "Platform/Clock.h"
#include "Services/ChangeRequest.h"
#include "Services/OscFields.h"
#include "Services/OscPattern.h"
#include "Services/StatusWait.h"

namespace KelmControl::Services {

namespace {

const QString ROOT = QStringLiteral("kelm");
const QString TALKBACK = QStringLiteral("talkback");
const QString PROGRAM = QStringLiteral("program");

OscMessage Message(const QString& path, QByteArray types = {}, QVariantList arguments = {}) {
    return OscMessage{path, std::move(types), std::move(arguments)};
}

// Characters OSC reserves in an address part, and the separator.
bool IsAddressPart(const QString& text) {
    // An empty part would leave two slashes in a row in the address.
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        // Only printable ASCII passes; a space (0x20) or an accented letter does not.
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) return false;
        if (QStringLiteral("#*,/?[]{}").contains(c)) return false;
    }
    return true;
}

// One clock for expiry and holds, never stepped by the wall clock.
qint64 Now() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

}  // namespace

OscService::OscService(UnitDirectory& directory, UnitRegistry& registry)
    : m_directory(directory),
      m_registry(registry),
      m_changes([this](QString id, Model::SettingsChange change,
                       std::vector<OscTarget> requesters) {
                    return SendChange(std::move(id), std::move(change), std::move(requesters));
                },
                [this](const OscChangeQueue::Done& done) { OnChangeDone(done); }) {
    m_tickTimer.setInterval(1000);
    connect(&m_tickTimer, &QTimer::timeout, this, &OscService::OnTick);
    m_retryTimer.setInterval(RETRY_MS);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (TryListen()) emit ConditionChanged();
    });
}

OscService::~OscService() { Stop(); }

void OscService::SetAdvertiser(std::function<void(std::optional<quint16>)> advertiser) {
    m_advertiser = std::move(advertiser);
    if (m_advertiser && m_socket && m_settings.AllowLan) m_advertiser(m_socket->Port());
}

std::optional<OscListenFailure> OscService::Start(const OscSettings& settings) {
    Stop();
    m_settings = settings;
    m_settings.Enabled = true;
    m_allowed = m_settings.AllowedSubnets();
    m_lastLookup = {};
    m_subscriptions = OscSubscriptions(static_cast<qint64>(settings.SubscriptionSeconds) * 1000);
    if (!TryListen()) m_retryTimer.start();
    UpdateWatcher();
    emit ConditionChanged();
    return m_failure;
}

bool OscService::TryListen() {
    auto socket = std::make_unique<OscSocket>();
    const QHostAddress bindTo = m_settings.AllowLan ? QHostAddress(QHostAddress::AnyIPv4)
                                                    : QHostAddress(QHostAddress::LocalHost);
    // Not a client of ours: nothing is answered, so nothing can be reflected.
    // The filter holds copies: it runs on the socket's receive thread.
    auto admits = [allowLan = m_settings.AllowLan, allowed = m_allowed](const QHostAddress& from) {
        return OscSettings::Admits(from, allowLan, allowed);
    };
    if (const auto problem =
            socket->Bind(bindTo, static_cast<quint16>(m_settings.Port), std::move(admits))) {
        m_failure = OscListenFailure{bindTo.toString(), m_settings.Port, *problem};
        return false;
    }
    m_failure.reset();
    m_retryTimer.stop();
    connect(socket.get(), &OscSocket::ReadyRead, this, &OscService::OnReadyRead);
    m_socket = std::move(socket);
    m_tickTimer.start();
    if (m_advertiser && m_settings.AllowLan) m_advertiser(m_socket->Port());
    return true;
}

void OscService::Stop() {
    const bool wasStarted = m_settings.Enabled;
    m_settings.Enabled = false;
    m_retryTimer.stop();
    m_failure.reset();
    m_watcher.reset();
    m_subscriptions.Clear();
    m_lastSent.clear();
    m_changes.Clear();
    m_presses.clear();
    m_heard.clear();
    for (auto& [id, held] : m_held) held.Lease->Detach();
    m_held.clear();
    m_infos.clear();
    m_tickTimer.stop();
    if (m_socket && m_advertiser) m_advertiser(std::nullopt);
    m_socket.reset();
    if (wasStarted) emit ConditionChanged();
}

QCoro::Task<> OscService::ReleasePressesAndStop() {
    QPointer<OscService> self(this);
    std::set<quint32> owners;
    QStringList units;
    for (const auto& [press, owner] : m_presses) {
        owners.insert(owner);
        units << press.first;
    }
    for (const quint32 owner : owners) ReleasePresses(owner);
    const auto busy = [this, &units] {
        return std::any_of(units.begin(), units.end(),
                           [this](const QString& id) { return m_changes.IsBusy(id); });
    };
    QElapsedTimer elapsed;
    elapsed.start();
    // A change in flight before the release may take its own timeout first.
    while (self && busy() && elapsed.elapsed() < 2 * m_confirmTimeout.count()) {
        co_await Platform::Clock::Delay(std::chrono::milliseconds(20));
    }
    if (self) Stop();
}

quint16 OscService::Port() const { return m_socket ? m_socket->Port() : 0; }

QHostAddress OscService::BoundAddress() const {
    return m_socket ? m_socket->Address() : QHostAddress();
}

std::map<QString, QString> OscService::Addresses(const QList<Model::DeviceInfoPtr>& units) {
    std::map<QString, int> uses;
    for (const auto& info : units) ++uses[UnitDirectory::AddressForm(info->InstanceName()).toLower()];
    std::map<QString, QString> addresses;
    for (const auto& info : units) {
        const QString form = UnitDirectory::AddressForm(info->InstanceName());
        addresses[info->Id()] =
            IsAddressPart(form) && uses[form.toLower()] == 1 ? form : info->Id();
    }
    return addresses;
}

// "address:port", the address in its IPv4 form where it has one.
QString OscService::ClientText(const OscTarget& client) {
    bool ok = false;
    const QHostAddress v4(client.Address.toIPv4Address(&ok));
    return (ok ? v4.toString() : client.Address.toString()) + u':' + QString::number(client.Port);
}

QString OscService::BaseOf(const QString& id) const {
    const auto addresses = Addresses(m_directory.Units());
    const auto it = addresses.find(id);
    return u'/' + ROOT + u'/' + (it == addresses.end() ? id : it->second) + u'/';
}

void OscService::OnReadyRead() {
    // A flood must not hold the UI thread: what is left waits for the next
    // turn of the loop, in the socket's queue.
    m_socket->Read(DATAGRAMS_PER_TURN, [this](const OscSocket::Datagram& datagram) {
        HandleDatagram(datagram.Bytes, OscTarget{datagram.From, datagram.Port});
    });
}

void OscService::HandleDatagram(const QByteArray& bytes, const OscTarget& sender) {
    m_heard[sender.Address.toIPv4Address()] = Now();
    Request request;
    request.Sender = sender;
    auto decoded = OscMessage::Decode(bytes);
    if (const auto* problem = std::get_if<QString>(&decoded)) {
        SendError(request, QStringLiteral("not understood: ") + *problem);
        return;
    }
    for (const OscMessage& message : std::get<std::vector<OscMessage>>(decoded)) {
        if (++request.Served > MAX_MESSAGES) {
            SendError(request, QStringLiteral("only the first %1 messages of a datagram are served")
                                   .arg(MAX_MESSAGES));
            return;
        }
        Handle(message, request);
    }
}

void OscService::Handle(const OscMessage& message, Request& request) {
    const QStringList parts = message.Path.split(QLatin1Char('/'));
    // "/kelm/..." splits into "", "kelm", ...
    if (parts.size() < 3 || !parts[0].isEmpty() || parts[1] != ROOT) {
        SendError(request, QStringLiteral("unknown address ") + message.Path);
        return;
    }
    if (parts.size() == 3 && parts[2] == QLatin1String("list")) {
        if (!message.Types.isEmpty()) {
            SendError(request, message.Path + QStringLiteral(" takes no arguments"));
            return;
        }
        HandleList(request);
        return;
    }
    if (parts.size() == 3 && parts[2] == QLatin1String("subscribe")) {
        HandleSubscribe(message, request);
        return;
    }
    if (parts.size() == 3 && parts[2] == QLatin1String("unsubscribe")) {
        if (message.Types.isEmpty()) {
            m_subscriptions.Unsubscribe(request.Sender.Address, 0);
        } else if (message.Types == "i" && message.Arguments[0].toInt() >= 1 &&
                   message.Arguments[0].toInt() <= 65535) {
            m_subscriptions.Unsubscribe(request.Sender.Address,
                                        static_cast<quint16>(message.Arguments[0].toInt()));
        } else {
            SendError(request, QStringLiteral("/kelm/unsubscribe takes nothing or i: a port"));
            return;
        }
        // A subscriber that leaves lets go of what it pressed.
        if (!m_subscriptions.HasAddress(request.Sender.Address)) {
            ReleasePresses(request.Sender.Address.toIPv4Address());
        }
        UpdateWatcher();
        return;
    }
    if (parts.size() != 4) {
        SendError(request, QStringLiteral("unknown address ") + message.Path);
        return;
    }
    const QList<Model::DeviceInfoPtr> units = UnitsMatching(parts[2], request);
    if (!units.isEmpty()) HandleUnits(units, parts[3], message, request);
}

QList<Model::DeviceInfoPtr> OscService::UnitsMatching(const QString& part, Request& request) {
    if (!OscPattern::IsPattern(part)) {
        const qint64 now = Now();
        if (m_lastLookup.Unit && m_lastLookup.Part == part &&
            now - m_lastLookup.Time < LOOKUP_REUSE_MS) {
            return {m_lastLookup.Unit};
        }
        const auto lookup = m_directory.Find(part);
        if (lookup.Unit) {
            // A name or address form that more than one unit answers to is
            // refused with the candidates, never resolved by chance.
            if (lookup.Unit->Id() != part) {
                QStringList candidates;
                for (const auto& info : m_directory.Units()) {
                    const QString name = info->InstanceName();
                    if (name.compare(part, Qt::CaseInsensitive) == 0 ||
                        UnitDirectory::AddressForm(name).compare(part, Qt::CaseInsensitive) == 0) {
                        candidates << u'"' + name + QStringLiteral("\" (") + info->Id() + u')';
                    }
                }
                if (candidates.size() > 1) {
                    SendError(request, QStringLiteral("several units answer to \"") + part +
                                           QStringLiteral("\": ") + candidates.join(u", ") +
                                           QStringLiteral("; address one by its id"));
                    return {};
                }
            }
            m_lastLookup = {part, lookup.Unit, now};
            return {lookup.Unit};
        }
        SendError(request, lookup.Problem.isEmpty()
                               ? QStringLiteral("no unit \"") + part + QStringLiteral("\" is there")
                               : lookup.Problem);
        return {};
    }
    if (!OscPattern::IsWellFormed(part)) {
        SendError(request, QStringLiteral("a malformed address pattern: ") + part);
        return {};
    }
    const QList<Model::DeviceInfoPtr> all = m_directory.Units();
    const auto addresses = Addresses(all);
    QList<Model::DeviceInfoPtr> matching;
    for (const auto& info : all) {
        if (OscPattern::Matches(part, addresses.at(info->Id()))) matching << info;
    }
    if (matching.isEmpty()) SendError(request, QStringLiteral("no unit matches ") + part);
    return matching;
}

void OscService::HandleUnits(const QList<Model::DeviceInfoPtr>& units, const QString& field,
                             const OscMessage& message, Request& request) {
    const QString path = message.Path;
    if (field == QLatin1String("get")) {
        if (!message.Types.isEmpty()) {
            SendError(request, path + QStringLiteral(" takes no arguments"));
            return;
        }
        for (const auto& unit : units) {
            // Asked twice in one datagram, answered once.
            if (request.Gotten.insert(unit->Id()).second) Get(unit, request.Sender);
        }
        return;
    }
    QStringList fields;
    if (OscPattern::IsPattern(field)) {
        if (!OscPattern::IsWellFormed(field)) {
            SendError(request, QStringLiteral("a malformed address pattern: ") + field);
            return;
        }
        for (const QString& name : OscFields::Names()) {
            if (OscPattern::Matches(field, name)) fields << name;
        }
    } else if (OscFields::Names().contains(field)) {
        fields << field;
    }
    if (fields.isEmpty()) {
        SendError(request, QStringLiteral("unknown address ") + path);
        return;
    }
    // A pattern sets every field it names that takes the value; a field that
    // does not is left alone.
    Model::SettingsChange change;
    QString refusal;
    for (const QString& name : fields) {
        Model::SettingsChange one;
        if (const auto problem = OscFields::Parse(name, message, one)) {
            if (refusal.isEmpty()) refusal = path + u' ' + *problem;
            continue;
        }
        OscFields::Merge(change, one);
    }
    if (change.IsEmpty()) {
        SendError(request, refusal);
        return;
    }
    for (const auto& unit : units) {
        m_infos[unit->Id()] = unit;
        NotePresses(unit->Id(), change, request.Sender);
        m_changes.Add(unit->Id(), change, request.Sender);
    }
}

void OscService::HandleSubscribe(const OscMessage& message, Request& request) {
    if (message.Types != "i" || message.Arguments[0].toInt() < 1 ||
        message.Arguments[0].toInt() > 65535) {
        SendError(request, QStringLiteral("/kelm/subscribe takes i: a port from 1 to 65535"));
        return;
    }
    const OscTarget client{request.Sender.Address,
                           static_cast<quint16>(message.Arguments[0].toInt())};
    const bool known = !m_lastSent.empty() && m_watcher;
    switch (m_subscriptions.Subscribe(client, Now())) {
        case OscSubscriptions::EResult::AddressFull:
            SendError(request, QStringLiteral("at most %1 subscriptions from one address")
                                   .arg(OscSubscriptions::MAX_PER_ADDRESS));
            return;
        case OscSubscriptions::EResult::AllFull:
            SendError(request, QStringLiteral("at most %1 subscriptions in all")
                                   .arg(OscSubscriptions::MAX_TOTAL));
            return;
        case OscSubscriptions::EResult::Renewed:
            Send(client, Message(QStringLiteral("/kelm/subscribed"), "i",
                                 {static_cast<int>(m_subscriptions.LifetimeMs() / 1000)}));
            return;
        case OscSubscriptions::EResult::Added:
            break;
    }
    Send(client, Message(QStringLiteral("/kelm/subscribed"), "i",
                         {static_cast<int>(m_subscriptions.LifetimeMs() / 1000)}));
    UpdateWatcher();
    // A new subscriber hears the whole state of what is known already, one
    // bundle per unit.
    if (known) {
        for (const auto& [id, last] : m_lastSent) {
            SendBundled(client, OscFields::StateMessages(BaseOf(id), last, std::nullopt), 1);
        }
    }
}

void OscService::HandleList(Request& request) {
    if (request.Listed) return;
    request.Listed = true;
    const QList<Model::DeviceInfoPtr> units = m_directory.Units();
    const auto addresses = Addresses(units);
    std::vector<OscMessage> messages;
    for (const auto& info : units) {
        messages.push_back(Message(QStringLiteral("/kelm/unit"), "sss",
                                   {info->Id(), info->InstanceName(), addresses.at(info->Id())}));
    }
    messages.push_back(
        Message(QStringLiteral("/kelm/list/end"), "i", {static_cast<int>(units.size())}));
    SendBundled(request.Sender, messages);
}

void OscService::NotePresses(const QString& unitId, const Model::SettingsChange& change,
                             const OscTarget& sender) {
    const auto note = [&](const std::optional<bool>& state, const QString& button) {
        if (!state) return;
        if (*state) {
            m_presses[{unitId, button}] = sender.Address.toIPv4Address();
        } else {
            m_presses.erase({unitId, button});
        }
    };
    note(change.TalkbackState, TALKBACK);
    note(change.ProgramState, PROGRAM);
}

void OscService::ReleasePresses(quint32 owner) {
    for (auto it = m_presses.begin(); it != m_presses.end();) {
        if (it->second != owner) {
            ++it;
            continue;
        }
        Model::SettingsChange release;
        (it->first.second == TALKBACK ? release.TalkbackState : release.ProgramState) = false;
        m_changes.Add(it->first.first, release, std::nullopt);
        it = m_presses.erase(it);
    }
}

QCoro::Task<std::shared_ptr<UnitLease>> OscService::Lease(Model::DeviceInfoPtr unit) {
    const QString id = unit->Id();
    if (const auto it = m_held.find(id); it != m_held.end()) {
        it->second.LastUse = Now();
        // A copy: co_return moves from what it is given.
        std::shared_ptr<UnitLease> held = it->second.Lease;
        co_return held;
    }
    if (m_watcher) {
        if (auto watched = m_watcher->Connection(id)) co_return watched;
    }
    QPointer<OscService> self(this);
    // Named: GCC 12 destroys an aggregate temporary of a co_await expression twice.
    const ChangeSource source{ChangeSource::EKind::Osc, {}, {}};
    auto lease = co_await m_registry.Acquire(unit->InstanceName(), id, source);
    if (!self || !lease) co_return lease;
    auto& held = m_held[id];
    if (held.Lease) {
        lease->Detach();  // another message opened it meanwhile
    } else {
        held.Lease = lease;
    }
    held.LastUse = Now();
    std::shared_ptr<UnitLease> result = held.Lease;
    co_return result;
}

void OscService::OnTick() {
    const qint64 now = Now();
    ReleaseIdle(now);
    bool dropped = false;
    for (const OscTarget& gone : m_subscriptions.Expire(now)) {
        dropped = true;
        if (!m_subscriptions.HasAddress(gone.Address)) ReleasePresses(gone.Address.toIPv4Address());
    }
    // A press lasts while its sender is heard from: a sender that went quiet
    // for a subscription's lifetime lets go.
    std::set<quint32> quiet;
    for (const auto& [button, owner] : m_presses) {
        const auto heard = m_heard.find(owner);
        if (heard == m_heard.end() || now - heard->second >= m_subscriptions.LifetimeMs()) {
            quiet.insert(owner);
        }
    }
    for (const quint32 owner : quiet) ReleasePresses(owner);
    for (auto it = m_heard.begin(); it != m_heard.end();) {
        it = now - it->second >= m_subscriptions.LifetimeMs() ? m_heard.erase(it) : std::next(it);
    }
    if (dropped) UpdateWatcher();
}

void OscService::ReleaseIdle(qint64 now) {
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (now - it->second.LastUse < IDLE_RELEASE_MS || m_changes.IsBusy(it->first)) {
            ++it;
            continue;
        }
        it->second.Lease->Detach();
        it = m_held.erase(it);
    }
}

QCoro::Task<Model::EChangeResult> OscService::SendChange(QString unitId,
                                                        Model::SettingsChange change,
                                                        std::vector<OscTarget> requesters) {
    QPointer<OscService> self(this);
    const auto info = m_infos.find(unitId);
    if (info == m_infos.end()) co_return Model::EChangeResult::Refused;
    const auto lease = co_await Lease(info->second);
    if (!self) co_return Model::EChangeResult::Refused;
    if (!lease) co_return Model::EChangeResult::Refused;
    // The client that asked first names the merged change; the service's own
    // (a release when a hold ended) names none.
    const ChangeSource source{ChangeSource::EKind::Osc,
                              requesters.empty() ? QString() : ClientText(requesters.front()),
                              {}};
    const Model::EChangeResult result =
        co_await RequestWhenAnswering(lease, change, source, m_confirmTimeout);
    if (self) {
        if (auto it = m_held.find(unitId); it != m_held.end()) it->second.LastUse = Now();
    }
    co_return result;
}

void OscService::OnChangeDone(const OscChangeQueue::Done& done) {
    const auto info = m_infos.find(done.UnitId);
    const QString name = info == m_infos.end() ? done.UnitId : info->second->InstanceName();
    if (done.Result == Model::EChangeResult::Confirmed) {
        std::shared_ptr<Model::IKelmDevice> device;
        if (const auto held = m_held.find(done.UnitId); held != m_held.end()) {
            device = held->second.Lease;
        } else if (m_watcher) {
            device = m_watcher->Connection(done.UnitId);
        }
        if (!device) return;
        const auto acknowledgement =
            OscFields::ChangeMessages(BaseOf(done.UnitId), UnitSnapshot::Of(*device), done.Change);
        for (const OscTarget& requester : done.Requesters) {
            SendBundled(requester, acknowledgement, 1);
        }
        return;
    }
    // A change that did not take is told to whoever asked and to every
    // subscriber, whose surfaces would otherwise show a value the unit lacks.
    const QString text = QStringLiteral("unit \"") + name + QStringLiteral("\": ") +
                         ChangeResultText(done.Result);
    std::vector<OscTarget> told = FeedbackTargets();
    for (const OscTarget& requester : done.Requesters) {
        if (std::find(told.begin(), told.end(), requester) == told.end()) told.push_back(requester);
    }
    for (const OscTarget& to : told) SendError(to, text);
}

QCoro::Task<> OscService::Get(Model::DeviceInfoPtr unit, OscTarget sender) {
    QPointer<OscService> self(this);
    const QString name = unit->InstanceName();
    const auto lease = co_await Lease(unit);
    if (!self) co_return;
    if (!lease || !co_await WaitForStatus(lease, m_confirmTimeout)) {
        if (self) {
            SendError(sender,
                      QStringLiteral("unit \"") + name + QStringLiteral("\": not answering"));
        }
        co_return;
    }
    if (!self) co_return;
    SendBundled(sender,
                OscFields::StateMessages(BaseOf(unit->Id()), UnitSnapshot::Of(*lease),
                                         std::nullopt),
                1);
}

std::vector<OscTarget> OscService::FeedbackTargets() const {
    std::vector<OscTarget> targets = m_subscriptions.All();
    if (m_settings.FeedbackTarget &&
        std::find(targets.begin(), targets.end(), *m_settings.FeedbackTarget) == targets.end()) {
        targets.push_back(*m_settings.FeedbackTarget);
    }
    return targets;
}

void OscService::UpdateWatcher() {
    const bool wanted = m_socket && !FeedbackTargets().empty();
    if (!wanted) {
        m_watcher.reset();
        m_lastSent.clear();
        return;
    }
    if (m_watcher) return;
    m_watcher = std::make_unique<UnitWatcher>(
        m_directory, m_registry, QStringList{},
        [this](const UnitChange& change) { OnUnitChange(change); });
    m_watcher->Start();
}

void OscService::OnUnitChange(const UnitChange& change) {
    std::vector<OscMessage> messages;
    if (change.Kind == UnitChange::EKind::Found || change.Kind == UnitChange::EKind::Lost) {
        const bool found = change.Kind == UnitChange::EKind::Found;
        const QString address = BaseOf(change.Id).section(u'/', 2, 2);
        messages.push_back(Message(found ? QStringLiteral("/kelm/found") : QStringLiteral("/kelm/lost"),
                                   "sss", {change.Id, change.Name, address}));
        if (!found) m_lastSent.erase(change.Id);
    } else {
        const auto it = m_lastSent.find(change.Id);
        messages = OscFields::StateMessages(
            BaseOf(change.Id), change.State,
            it == m_lastSent.end() ? std::nullopt : std::optional<UnitSnapshot>(it->second));
        m_lastSent[change.Id] = change.State;
    }
    // One bundle per change and client: no rate of statuses sends more
    // datagrams than there are clients.
    for (const OscTarget& client : FeedbackTargets()) SendBundled(client, messages, 1);
}

void OscService::Send(const OscTarget& to, const OscMessage& message) {
    if (!m_socket) return;
    m_socket->Send(message.Encode(), to.Address, to.Port);
}

int OscService::SendBundled(const OscTarget& to, const std::vector<OscMessage>& messages,
                            int maxDatagrams) {
    if (!m_socket || messages.empty()) return 0;
    if (messages.size() == 1) {
        Send(to, messages.front());
        return 1;
    }
    int sent = 0;
    std::vector<OscMessage> part;
    qsizetype size = 16;
    const auto flush = [&] {
        if (part.empty() || sent >= maxDatagrams) return;
        m_socket->Send(OscMessage::EncodeBundle(part), to.Address, to.Port);
        ++sent;
        part.clear();
        size = 16;
    };
    for (const OscMessage& message : messages) {
        const qsizetype element = message.Encode().size() + 4;
        if (size + element > MAX_REPLY_BYTES) flush();
        part.push_back(message);
        size += element;
    }
    flush();
    return sent;
}

void OscService::SendError(const OscTarget& to, const QString& text) {
    Send(to, Message(QStringLiteral("/kelm/error"), "s", {text}));
}

void OscService::SendError(Request& request, const QString& text) {
    // One error per datagram: a bundle of bad messages gets one answer.
    if (request.ErrorSent) return;
    request.ErrorSent = true;
    SendError(request.Sender, text);
}

}  // namespace KelmControl::Services
