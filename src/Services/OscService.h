#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "Services/OscChangeQueue.h"
#include "Services/OscMessage.h"
#include "Services/OscSettings.h"
#include "Services/OscSocket.h"
#include "Services/OscSubscriptions.h"
#include "Services/UnitDirectory.h"
#include "Services/UnitLease.h"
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
    friend bool operator==(const OscListenFailure&, const OscListenFailure&) = default;
};

// OSC 1.0 over UDP for control surfaces: an address space per unit
// (/kelm/UNIT/FIELD, with OSC address patterns in both parts), /kelm/list,
// and feedback of every change to the clients that subscribed and to the
// configured target. Bad messages are answered with /kelm/error and change
// nothing. One datagram gets a bounded answer: at most MAX_MESSAGES of it
// are served, each unit's state goes out as one bundle, and one error at
// most. Runs on the UI thread; connections come from the registry, shared
// with the panels.
class OscService : public QObject {
    Q_OBJECT
public:
    // How long a connection opened for a message stays without further use.
    static constexpr int IDLE_RELEASE_MS = 10000;
    // How often a port that could not be had is tried again, as the transport does.
    static constexpr int RETRY_MS = 1000;
    static constexpr int MAX_MESSAGES = 64;
    // Datagrams handled before the event loop gets its turn again (a few
    // milliseconds of work; the dispatcher's rounds are at least 4 ms apart).
    static constexpr int DATAGRAMS_PER_TURN = 1024;
    // A bundle of replies is cut into datagrams of at most this size...
    static constexpr int MAX_REPLY_BYTES = 8192;
    // ...and a list into at most this many.
    static constexpr int MAX_LIST_DATAGRAMS = 8;
    static constexpr qint64 LOOKUP_REUSE_MS = 250;

    OscService(UnitDirectory& directory, UnitRegistry& registry);
    ~OscService() override;

    // Binds to the settings' port (127.0.0.1 unless the LAN is allowed);
    // why when it could not, and then tries again every RETRY_MS until Stop.
    // A running service is restarted.
    std::optional<OscListenFailure> Start(const OscSettings& settings);
    void Stop();
    // Lets go of every button an OSC client holds pressed, through the change
    // queue (so that no change in flight overtakes the release), waits until
    // each unit has confirmed it or the confirm timeout has passed, then
    // stops: the way out of `kelmctl serve` at a signal.
    QCoro::Task<> ReleasePressesAndStop();
    bool IsRunning() const { return m_socket != nullptr; }
    // Started, but the port could not be had (yet).
    const std::optional<OscListenFailure>& ListenFailure() const { return m_failure; }
    // The settings of the last Start; Enabled false once stopped.
    const OscSettings& Settings() const { return m_settings; }
    quint16 Port() const;
    QHostAddress BoundAddress() const;

    // How long a change may take until a status confirms it.
    void SetConfirmTimeout(std::chrono::milliseconds timeout) { m_confirmTimeout = timeout; }
    // Told the port while the service listens on the LAN, and nothing once it
    // stops: where DNS-SD advertises it.
    void SetAdvertiser(std::function<void(std::optional<quint16>)> advertiser);

    // Each unit's OSC address: the name with "_" for spaces, or its id where
    // that form is no address part or names more than one unit.
    static std::map<QString, QString> Addresses(const QList<Model::DeviceInfoPtr>& units);

signals:
    // Listening began or failed, or the service stopped.
    void ConditionChanged();

private:
    // What one datagram has been answered with so far.
    struct Request {
        OscTarget Sender;
        int Served = 0;
        bool ErrorSent = false;
        bool Listed = false;
        std::set<QString> Gotten;
    };

    bool TryListen();
    void OnReadyRead();
    void HandleDatagram(const QByteArray& bytes, const OscTarget& sender);
    void Handle(const OscMessage& message, Request& request);
    void HandleUnits(const QList<Model::DeviceInfoPtr>& units, const QString& field,
                     const OscMessage& message, Request& request);
    void HandleSubscribe(const OscMessage& message, Request& request);
    void HandleList(Request& request);
    void NotePresses(const QString& unitId, const Model::SettingsChange& change,
                     const OscTarget& sender);
    QList<Model::DeviceInfoPtr> UnitsMatching(const QString& part, Request& request);

    QCoro::Task<Model::EChangeResult> SendChange(QString unitId, Model::SettingsChange change,
                                                 std::vector<OscTarget> requesters);
    void OnChangeDone(const OscChangeQueue::Done& done);
    QCoro::Task<> Get(Model::DeviceInfoPtr unit, OscTarget sender);
    QCoro::Task<std::shared_ptr<UnitLease>> Lease(Model::DeviceInfoPtr unit);
    static QString ClientText(const OscTarget& client);
    void OnTick();
    void ReleaseIdle(qint64 now);
    void ReleasePresses(quint32 owner);

    void UpdateWatcher();
    void OnUnitChange(const UnitChange& change);
    std::vector<OscTarget> FeedbackTargets() const;

    void Send(const OscTarget& to, const OscMessage& message);
    // The messages as bundles of at most MAX_REPLY_BYTES; the datagrams sent.
    int SendBundled(const OscTarget& to, const std::vector<OscMessage>& messages,
                    int maxDatagrams = MAX_LIST_DATAGRAMS);
    void SendError(const OscTarget& to, const QString& text);
    void SendError(Request& request, const QString& text);
    QString BaseOf(const QString& id) const;

    UnitDirectory& m_directory;
    UnitRegistry& m_registry;
    OscSettings m_settings;
    std::vector<OscSettings::Subnet> m_allowed;
    // The last unit found by name or id, for a stream of messages to one
    // unit; looked up again after LOOKUP_REUSE_MS.
    struct LastLookup {
        QString Part;
        Model::DeviceInfoPtr Unit;
        qint64 Time = 0;
    };
    LastLookup m_lastLookup;
    std::unique_ptr<OscSocket> m_socket;
    std::optional<OscListenFailure> m_failure;
    QTimer m_retryTimer;
    std::chrono::milliseconds m_confirmTimeout{5000};
    std::function<void(std::optional<quint16>)> m_advertiser;

    struct Held {
        std::shared_ptr<UnitLease> Lease;
        qint64 LastUse = 0;
    };
    std::map<QString, Held> m_held;
    std::map<QString, Model::DeviceInfoPtr> m_infos;
    QTimer m_tickTimer;

    OscChangeQueue m_changes;
    OscSubscriptions m_subscriptions{OscSettings::DEFAULT_SUBSCRIPTION_SECONDS * 1000};
    // Buttons pressed over OSC, by unit id and "talkback" or "program": the
    // address that pressed them; when each address was last heard from.
    std::map<std::pair<QString, QString>, quint32> m_presses;
    std::map<quint32, qint64> m_heard;

    std::unique_ptr<UnitWatcher> m_watcher;
    std::map<QString, UnitSnapshot> m_lastSent;
};

}  // namespace KelmControl::Services
