#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "Services/OscMessage.h"
#include "Services/OscSettings.h"
#include "Services/UnitDirectory.h"
#include "Services/UnitRegistry.h"
#include "Services/UnitSnapshot.h"
#include "Services/UnitWatcher.h"

namespace KelmControl::Services {

// Why the OSC service could not listen: the address and port it tried and the
// system's reason. Worded by each front end (EnglishReasons.h for the tool).
struct OscListenFailure {
    QString Address;
    int Port = 0;
    QString SystemError;
};

// OSC 1.0 over UDP for control surfaces: an address space per unit
// (/kelm/UNIT/FIELD), /kelm/list, and feedback of every change to the
// clients that subscribed. Bad messages are answered with /kelm/error and
// change nothing. Runs on the UI thread; connections come from the registry,
// shared with the panels.
class OscService : public QObject {
    Q_OBJECT
public:
    // How long a connection opened for a message stays without further use.
    static constexpr int IDLE_RELEASE_MS = 10000;

    OscService(UnitDirectory& directory, UnitRegistry& registry);
    ~OscService() override;

    // Binds to the settings' port (127.0.0.1 unless the LAN is allowed);
    // why when it could not. A running service is restarted.
    std::optional<OscListenFailure> Start(const OscSettings& settings);
    void Stop();
    bool IsRunning() const { return m_socket != nullptr; }
    quint16 Port() const;
    QHostAddress BoundAddress() const;

    // How long a change may take until a status confirms it.
    void SetConfirmTimeout(std::chrono::milliseconds timeout) { m_confirmTimeout = timeout; }

private:
    struct Client {
        QHostAddress Address;
        quint16 Port = 0;
        bool operator<(const Client& other) const {
            const QString a = Address.toString();
            const QString b = other.Address.toString();
            return a != b ? a < b : Port < other.Port;
        }
    };

    void OnReadyRead();
    bool Admits(const QHostAddress& sender) const;
    void Handle(const OscMessage& message, const Client& sender);
    void HandleUnit(const Model::DeviceInfoPtr& unit, const QString& field,
                    const OscMessage& message, const Client& sender);
    QCoro::Task<> Apply(Model::DeviceInfoPtr unit, Model::SettingsChange change, Client sender);
    QCoro::Task<> Get(Model::DeviceInfoPtr unit, Client sender);
    QCoro::Task<std::shared_ptr<UnitLease>> Lease(Model::DeviceInfoPtr unit);
    static QString ClientText(const Client& client);
    void ReleaseIdle();

    void Subscribe(const Client& client);
    void Unsubscribe(const Client& client, bool allPorts);
    void OnUnitChange(const UnitChange& change);

    void Send(const Client& to, const OscMessage& message);
    void SendError(const Client& to, const QString& text);
    // Every value of the state that differs from `before` (all when none).
    std::vector<OscMessage> StateMessages(const UnitSnapshot& now,
                                          const std::optional<UnitSnapshot>& before) const;
    static QString AddressOf(const QString& name, const QString& id);

    UnitDirectory& m_directory;
    UnitRegistry& m_registry;
    OscSettings m_settings;
    std::unique_ptr<QUdpSocket> m_socket;
    std::chrono::milliseconds m_confirmTimeout{5000};

    struct Held {
        std::shared_ptr<UnitLease> Lease;
        qint64 LastUse = 0;
    };
    std::map<QString, Held> m_held;
    QTimer m_idleTimer;

    std::set<Client> m_subscribers;
    std::unique_ptr<UnitWatcher> m_watcher;
    std::map<QString, UnitSnapshot> m_lastSent;
};

}  // namespace KelmControl::Services
