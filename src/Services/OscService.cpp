#include "Services/OscService.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QPointer>
#include <cmath>

#include "Services/ChangeConfirmation.h"
#include "Services/GainDecibels.h"
#include "Services/UnitFields.h"

namespace KelmControl::Services {

namespace {

const QString ROOT = QStringLiteral("kelm");

// OSC's field names: the tool's, with "_" for "-".
QString OscName(const QString& field) {
    QString name = field;
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    return name;
}

OscMessage Message(const QString& path, QByteArray types = {}, QVariantList arguments = {}) {
    return OscMessage{path, std::move(types), std::move(arguments)};
}

// Characters OSC reserves in an address part, and the separator.
bool IsAddressPart(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) return false;
        if (QStringLiteral("#*,/?[]{}").contains(c)) return false;
    }
    return true;
}

qint64 Now() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

OscService::OscService(UnitDirectory& directory, UnitRegistry& registry)
    : m_directory(directory), m_registry(registry) {
    m_idleTimer.setInterval(1000);
    connect(&m_idleTimer, &QTimer::timeout, this, &OscService::ReleaseIdle);
}

OscService::~OscService() { Stop(); }

std::optional<OscListenFailure> OscService::Start(const OscSettings& settings) {
    Stop();
    m_settings = settings;
    auto socket = std::make_unique<QUdpSocket>();
    // Control surfaces are reached directly; asking for a system proxy would
    // only start Qt's proxy lookup thread.
    socket->setProxy(QNetworkProxy::NoProxy);
    const QHostAddress bindTo = settings.AllowLan ? QHostAddress(QHostAddress::AnyIPv4)
                                                  : QHostAddress(QHostAddress::LocalHost);
    if (!socket->bind(bindTo, static_cast<quint16>(settings.Port))) {
        return OscListenFailure{bindTo.toString(), settings.Port, socket->errorString()};
    }
    connect(socket.get(), &QUdpSocket::readyRead, this, &OscService::OnReadyRead);
    m_socket = std::move(socket);
    m_idleTimer.start();
    return std::nullopt;
}

void OscService::Stop() {
    m_watcher.reset();
    m_subscribers.clear();
    m_lastSent.clear();
    for (auto& [id, held] : m_held) held.Lease->Detach();
    m_held.clear();
    m_idleTimer.stop();
    m_socket.reset();
}

quint16 OscService::Port() const { return m_socket ? m_socket->localPort() : 0; }

QHostAddress OscService::BoundAddress() const {
    return m_socket ? m_socket->localAddress() : QHostAddress();
}

bool OscService::Admits(const QHostAddress& sender) const {
    if (!m_settings.AllowLan || m_settings.AllowedClients.isEmpty()) return true;
    bool ok = false;
    const QHostAddress v4(sender.toIPv4Address(&ok));
    const QString text = ok ? v4.toString() : sender.toString();
    return m_settings.AllowedClients.contains(text);
}

void OscService::OnReadyRead() {
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid()) continue;
        // Not a client of ours: nothing is answered, so nothing can be reflected.
        if (!Admits(datagram.senderAddress())) continue;
        const Client sender{datagram.senderAddress(), static_cast<quint16>(datagram.senderPort())};
        auto decoded = OscMessage::Decode(datagram.data());
        if (const auto* problem = std::get_if<QString>(&decoded)) {
            SendError(sender, QStringLiteral("not understood: ") + *problem);
            continue;
        }
        for (const OscMessage& message : std::get<std::vector<OscMessage>>(decoded)) {
            Handle(message, sender);
        }
    }
}

void OscService::Handle(const OscMessage& message, const Client& sender) {
    const QStringList parts = message.Path.split(QLatin1Char('/'));
    // "/kelm/..." splits into "", "kelm", ...
    if (parts.size() < 3 || !parts[0].isEmpty() || parts[1] != ROOT) {
        SendError(sender, QStringLiteral("unknown address ") + message.Path);
        return;
    }
    if (parts.size() == 3 && parts[2] == QLatin1String("list")) {
        if (!message.Types.isEmpty()) {
            SendError(sender, message.Path + QStringLiteral(" takes no arguments"));
            return;
        }
        for (const auto& info : m_directory.Units()) {
            Send(sender, Message(QStringLiteral("/kelm/unit"), "sss",
                                 {info->Id(), info->InstanceName(),
                                  AddressOf(info->InstanceName(), info->Id())}));
        }
        Send(sender, Message(QStringLiteral("/kelm/list/end"), "i",
                             {static_cast<int>(m_directory.Units().size())}));
        return;
    }
    if (parts.size() == 3 && parts[2] == QLatin1String("subscribe")) {
        if (message.Types != "i" || message.Arguments[0].toInt() < 1 ||
            message.Arguments[0].toInt() > 65535) {
            SendError(sender, QStringLiteral("/kelm/subscribe takes i: a port from 1 to 65535"));
            return;
        }
        Subscribe(Client{sender.Address, static_cast<quint16>(message.Arguments[0].toInt())});
        return;
    }
    if (parts.size() == 3 && parts[2] == QLatin1String("unsubscribe")) {
        if (message.Types.isEmpty()) {
            Unsubscribe(sender, true);
        } else if (message.Types == "i") {
            Unsubscribe(Client{sender.Address, static_cast<quint16>(message.Arguments[0].toInt())},
                        false);
        } else {
            SendError(sender, QStringLiteral("/kelm/unsubscribe takes nothing or i: a port"));
        }
        return;
    }
    if (parts.size() != 4) {
        SendError(sender, QStringLiteral("unknown address ") + message.Path);
        return;
    }
    const auto lookup = m_directory.Find(parts[2]);
    if (!lookup.Unit) {
        SendError(sender, lookup.Problem.isEmpty() ? QStringLiteral("no unit \"") + parts[2] +
                                                         QStringLiteral("\" is there")
                                                   : lookup.Problem);
        return;
    }
    HandleUnit(lookup.Unit, parts[3], message, sender);
}

void OscService::HandleUnit(const Model::DeviceInfoPtr& unit, const QString& field,
                            const OscMessage& message, const Client& sender) {
    using namespace UnitFields;
    const QString path = message.Path;
    if (field == QLatin1String("get")) {
        if (!message.Types.isEmpty()) {
            SendError(sender, path + QStringLiteral(" takes no arguments"));
            return;
        }
        Get(unit, sender);
        return;
    }
    Model::SettingsChange change;
    const auto wrongType = [&](const char* expected, const QString& values) {
        SendError(sender, path + QStringLiteral(" takes ") + QLatin1String(expected) +
                              QStringLiteral(": ") + values);
    };
    if (field == OscName(GAIN_DB)) {
        const float db = message.Types == "f" ? message.Arguments[0].toFloat() : NAN;
        if (!std::isfinite(db) || db < GAIN_MIN_DB || db > GAIN_MAX_DB) {
            wrongType("f", AcceptedValues(GAIN_DB));
            return;
        }
        change.InputGain = RawFromGainDb(db);
    } else if (field == OscName(INPUT) || field == OscName(TALKBACK_MODE) ||
               field == OscName(PROGRAM_MODE)) {
        const QString name = field == OscName(INPUT)           ? INPUT
                             : field == OscName(TALKBACK_MODE) ? TALKBACK_MODE
                                                               : PROGRAM_MODE;
        if (message.Types != "s" ||
            ParseField(name, message.Arguments[0].toString(), change).has_value()) {
            wrongType("s", AcceptedValues(name));
            return;
        }
    } else {
        std::optional<bool>* flag =
            field == QLatin1String("talkback")         ? &change.TalkbackState
            : field == QLatin1String("program")        ? &change.ProgramState
            : field == OscName(MANUAL_INPUT)           ? &change.ManualInputControlEnabled
            : field == OscName(TALKBACK_MUTES_PROGRAM) ? &change.TalkbackMutesPgm
            : field == OscName(PROGRAM_MUTES_TALKBACK) ? &change.ProgramMutesTb
            : field == OscName(FEEDBACK_POT_LIMITED)   ? &change.FeedbackPotLimited
            : field == OscName(CUE_POT_LIMITED)        ? &change.CuePotLimited
                                                       : nullptr;
        if (!flag) {
            SendError(sender, QStringLiteral("unknown address ") + path);
            return;
        }
        const int value = message.Types == "i" ? message.Arguments[0].toInt() : -1;
        if (value != 0 && value != 1) {
            wrongType("i", QStringLiteral("1 or 0"));
            return;
        }
        *flag = value == 1;
    }
    Apply(unit, change, sender);
}

QCoro::Task<std::shared_ptr<Model::IKelmDevice>> OscService::Lease(Model::DeviceInfoPtr unit) {
    const QString id = unit->Id();
    if (const auto it = m_held.find(id); it != m_held.end()) {
        it->second.LastUse = Now();
        // A copy: co_return moves from what it is given.
        std::shared_ptr<Model::IKelmDevice> held = it->second.Lease;
        co_return held;
    }
    if (m_watcher) {
        if (auto watched = m_watcher->Connection(id)) co_return watched;
    }
    QPointer<OscService> self(this);
    auto lease = co_await m_registry.Acquire(unit->InstanceName(), id);
    if (!self || !lease) co_return lease;
    auto& held = m_held[id];
    if (held.Lease) {
        lease->Detach();  // another message opened it meanwhile
    } else {
        held.Lease = lease;
    }
    held.LastUse = Now();
    std::shared_ptr<Model::IKelmDevice> result = held.Lease;
    co_return result;
}

void OscService::ReleaseIdle() {
    const qint64 now = Now();
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (now - it->second.LastUse < IDLE_RELEASE_MS) {
            ++it;
            continue;
        }
        it->second.Lease->Detach();
        it = m_held.erase(it);
    }
}

QCoro::Task<> OscService::Apply(Model::DeviceInfoPtr unit, Model::SettingsChange change,
                                Client sender) {
    QPointer<OscService> self(this);
    const QString name = unit->InstanceName();
    const auto lease = co_await Lease(unit);
    if (!self) co_return;
    if (!lease) {
        SendError(sender, QStringLiteral("unit \"") + name + QStringLiteral("\" cannot be opened"));
        co_return;
    }
    const EApplyResult result = co_await ApplyAndConfirm(lease, change, m_confirmTimeout);
    if (!self) co_return;
    if (auto it = m_held.find(unit->Id()); it != m_held.end()) it->second.LastUse = Now();
    if (result != EApplyResult::Confirmed) {
        SendError(sender, QStringLiteral("unit \"") + name + QStringLiteral("\": ") +
                              ApplyResultText(result));
    }
}

QCoro::Task<> OscService::Get(Model::DeviceInfoPtr unit, Client sender) {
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
    for (const auto& message : StateMessages(UnitSnapshot::Of(*lease), std::nullopt)) {
        Send(sender, message);
    }
}

void OscService::Subscribe(const Client& client) {
    m_subscribers.insert(client);
    if (!m_watcher) {
        m_watcher = std::make_unique<UnitWatcher>(
            m_directory, m_registry, QStringList{},
            [this](const UnitChange& change) { OnUnitChange(change); });
        m_watcher->Start();
        return;
    }
    // A new subscriber hears the whole state of what is known already.
    for (const auto& [id, last] : m_lastSent) {
        for (const auto& message : StateMessages(last, std::nullopt)) Send(client, message);
    }
}

void OscService::Unsubscribe(const Client& client, bool allPorts) {
    for (auto it = m_subscribers.begin(); it != m_subscribers.end();) {
        if (it->Address == client.Address && (allPorts || it->Port == client.Port)) {
            it = m_subscribers.erase(it);
        } else {
            ++it;
        }
    }
    if (m_subscribers.empty()) {
        m_watcher.reset();
        m_lastSent.clear();
    }
}

void OscService::OnUnitChange(const UnitChange& change) {
    std::vector<OscMessage> messages;
    if (change.Kind == UnitChange::EKind::Found) {
        messages.push_back(Message(QStringLiteral("/kelm/found"), "sss",
                                   {change.Id, change.Name, AddressOf(change.Name, change.Id)}));
    } else if (change.Kind == UnitChange::EKind::Lost) {
        messages.push_back(Message(QStringLiteral("/kelm/lost"), "sss",
                                   {change.Id, change.Name, AddressOf(change.Name, change.Id)}));
        m_lastSent.erase(change.Id);
    } else {
        const auto it = m_lastSent.find(change.Id);
        messages = StateMessages(change.State, it == m_lastSent.end()
                                                   ? std::nullopt
                                                   : std::optional<UnitSnapshot>(it->second));
        m_lastSent[change.Id] = change.State;
    }
    for (const Client& client : m_subscribers) {
        for (const auto& message : messages) Send(client, message);
    }
}

QString OscService::AddressOf(const QString& name, const QString& id) {
    const QString form = UnitDirectory::AddressForm(name);
    return IsAddressPart(form) ? form : id;
}

std::vector<OscMessage> OscService::StateMessages(const UnitSnapshot& now,
                                                  const std::optional<UnitSnapshot>& before) const {
    using namespace UnitFields;
    const QString base = u'/' + ROOT + u'/' + AddressOf(now.Name, now.Id) + u'/';
    std::vector<OscMessage> messages;
    const auto add = [&](bool changed, const QString& field, QByteArray type, QVariant value) {
        if (before && !changed) return;
        messages.push_back(Message(base + field, std::move(type), {std::move(value)}));
    };
    const UnitSnapshot b = before.value_or(UnitSnapshot{});
    add(now.Alive != b.Alive, QStringLiteral("alive"), "i", int(now.Alive));
    add(now.InputGain != b.InputGain, OscName(GAIN_DB), "f",
        static_cast<float>(ReportedGainDb(now.InputGain)));
    add(now.InputType != b.InputType, OscName(INPUT), "s", InputName(now.InputType));
    add(now.ManualInputControlEnabled != b.ManualInputControlEnabled, OscName(MANUAL_INPUT), "i",
        int(now.ManualInputControlEnabled));
    add(now.TalkbackButtonMode != b.TalkbackButtonMode, OscName(TALKBACK_MODE), "s",
        ModeName(now.TalkbackButtonMode));
    add(now.ProgramButtonMode != b.ProgramButtonMode, OscName(PROGRAM_MODE), "s",
        ModeName(now.ProgramButtonMode));
    add(now.TalkbackMutesPgm != b.TalkbackMutesPgm, OscName(TALKBACK_MUTES_PROGRAM), "i",
        int(now.TalkbackMutesPgm));
    add(now.ProgramMutesTb != b.ProgramMutesTb, OscName(PROGRAM_MUTES_TALKBACK), "i",
        int(now.ProgramMutesTb));
    add(now.FeedbackPotLimited != b.FeedbackPotLimited, OscName(FEEDBACK_POT_LIMITED), "i",
        int(now.FeedbackPotLimited));
    add(now.CuePotLimited != b.CuePotLimited, OscName(CUE_POT_LIMITED), "i",
        int(now.CuePotLimited));
    add(now.TalkbackState != b.TalkbackState, QStringLiteral("talkback"), "i",
        int(now.TalkbackState));
    add(now.ProgramState != b.ProgramState, QStringLiteral("program"), "i", int(now.ProgramState));
    add(now.FirmwareVersion != b.FirmwareVersion, QStringLiteral("firmware"), "s",
        now.FirmwareVersion);
    if (!before) {
        messages.push_back(
            Message(base + QStringLiteral("meter"), "i", {static_cast<int>(now.MeterLevel)}));
    }
    return messages;
}

void OscService::Send(const Client& to, const OscMessage& message) {
    if (!m_socket) return;
    m_socket->writeDatagram(message.Encode(), to.Address, to.Port);
}

void OscService::SendError(const Client& to, const QString& text) {
    Send(to, Message(QStringLiteral("/kelm/error"), "s", {text}));
}

}  // namespace KelmControl::Services
