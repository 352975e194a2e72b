#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Platform/Dispatcher.h"
#include "Services/UnitDirectory.h"
#include "Services/UnitLease.h"
#include "Services/UnitRegistry.h"
#include "Services/UnitSnapshot.h"

namespace KelmControl::Services {

// What changed about a unit, as the tool's `watch` and OSC subscribers see it.
struct UnitChange {
    enum class EKind { Found, Lost, Status, Info, Alive };
    EKind Kind = EKind::Status;
    QString Id;
    QString Name;
    // The state after the change; for Found and Lost only Name and Id are known.
    UnitSnapshot State;

    static QString KindName(EKind kind);
    // What a watched unit's new state is worth a line as: none before it has
    // told its state (`last` none) or for a meter alone; else its liveness,
    // its info or its status, in that order (kelmctl's remote watch too).
    static std::optional<EKind> KindOf(const UnitSnapshot* last, const UnitSnapshot& now);
};

// Holds a connection to each unit it watches (all the directory knows, or
// the given ids) and reports every change of their state but the meter.
// Event-driven: the directory's reports, the change feed (settings and
// button states) and the connections' info and liveness wake it on the UI
// thread; a status that moves the meter alone wakes nothing. Changes that
// come closer together than the UI thread runs arrive merged.
class UnitWatcher : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const UnitChange&)>;

    UnitWatcher(UnitDirectory& directory, UnitRegistry& registry, QStringList ids, Handler handler,
                std::shared_ptr<Platform::IDispatcher> dispatcher =
                    Platform::Dispatcher::ForCurrentThread());
    ~UnitWatcher() override;

    void Start();
    // The connection held for an id; null while it is not open.
    std::shared_ptr<UnitLease> Connection(const QString& id) const;

private:
    struct Watched {
        QString Name;
        std::shared_ptr<UnitLease> Lease;
        Platform::SubscriptionId StatusSubscription = 0;
        bool HasState = false;
        UnitSnapshot Last;
        // One wake-up queued at a time.
        std::atomic<bool> Queued{false};
    };
    // Held weakly by the work posted to the UI thread, which may run after the watcher is gone.
    struct Token {
        explicit Token(UnitWatcher* watcher) : Owner(watcher) {}
        UnitWatcher* const Owner;
        std::atomic<bool> DirectoryQueued{false};
    };

    void Reconcile();
    void Refresh(const QString& id);
    void Drop(Watched& watched);
    QCoro::Task<> Open(Model::DeviceInfoPtr info);

    UnitDirectory& m_directory;
    UnitRegistry& m_registry;
    const QStringList m_ids;
    Handler m_handler;
    const std::shared_ptr<Platform::IDispatcher> m_dispatcher;
    const std::shared_ptr<Token> m_token;
    std::map<QString, std::shared_ptr<Watched>> m_watched;
    Platform::SubscriptionId m_directorySubscription = 0;
    Platform::SubscriptionId m_feedSubscription = 0;
    bool m_started = false;
};

}  // namespace KelmControl::Services
