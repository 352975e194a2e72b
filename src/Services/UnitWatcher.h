#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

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
};

// Holds a connection to each unit it watches (all the directory knows, or
// the given ids) and reports every change of their state but the meter.
// Connections and the directory are read on the UI thread every 50 ms, so
// changes that come closer together arrive merged.
class UnitWatcher : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const UnitChange&)>;

    UnitWatcher(UnitDirectory& directory, UnitRegistry& registry, QStringList ids, Handler handler);
    ~UnitWatcher() override;

    void Start();
    // The connection held for an id; null while it is not open.
    std::shared_ptr<UnitLease> Connection(const QString& id) const;

private:
    void Poll();
    QCoro::Task<> Open(Model::DeviceInfoPtr info);

    struct Watched {
        QString Name;
        std::shared_ptr<UnitLease> Lease;
        bool HasState = false;
        UnitSnapshot Last;
    };

    UnitDirectory& m_directory;
    UnitRegistry& m_registry;
    const QStringList m_ids;
    Handler m_handler;
    QTimer m_timer;
    std::map<QString, std::shared_ptr<Watched>> m_watched;
};

}  // namespace KelmControl::Services
