#include "Services/UnitWatcher.h"

#include <QPointer>
#include <QSet>

namespace KelmControl::Services {

namespace {

// The id is not compared, because both snapshots are of the unit watched under one id.
bool InfoDiffers(const UnitSnapshot& a, const UnitSnapshot& b) {
    return a.FirmwareVersion != b.FirmwareVersion || a.MulticastAddress != b.MulticastAddress ||
           a.MulticastPort != b.MulticastPort || a.HostName != b.HostName || a.Model != b.Model ||
           a.Name != b.Name;
}

}  // namespace

std::optional<UnitChange::EKind> UnitChange::KindOf(const UnitSnapshot* last,
                                                    const UnitSnapshot& now) {
    if (!last) return now.StatusValid ? std::optional(EKind::Status) : std::nullopt;
    if (now.SameBesidesMeter(*last)) return std::nullopt;
    if (now.Alive != last->Alive) return EKind::Alive;
    if (InfoDiffers(now, *last)) return EKind::Info;
    return EKind::Status;
}

QString UnitChange::KindName(EKind kind) {
    switch (kind) {
        case EKind::Found:
            return QStringLiteral("found");
        case EKind::Lost:
            return QStringLiteral("lost");
        case EKind::Status:
            return QStringLiteral("status");
        case EKind::Info:
            return QStringLiteral("info");
        case EKind::Alive:
            return QStringLiteral("alive");
    }
    // Reached only by a value outside the enum; it gives a null string.
    return {};
}

UnitWatcher::UnitWatcher(UnitDirectory& directory, UnitRegistry& registry, QStringList ids,
                         Handler handler, std::shared_ptr<Platform::IDispatcher> dispatcher)
    : m_directory(directory),
      m_registry(registry),
      m_ids(std::move(ids)),
      m_handler(std::move(handler)),
      m_dispatcher(std::move(dispatcher)),
      m_token(std::make_shared<Token>(this)) {}

UnitWatcher::~UnitWatcher() {
    if (m_started) {
        m_directory.OnChanged().Unsubscribe(m_directorySubscription);
        m_registry.OnChange().Unsubscribe(m_feedSubscription);
    }
    for (auto& [id, watched] : m_watched) Drop(*watched);
}

void UnitWatcher::Start() {
    if (m_started) return;
    m_started = true;
    // The directory reports on Avahi's thread or the caller's.
    m_directorySubscription = m_directory.OnChanged().Subscribe(
        [token = m_token.get(), weak = std::weak_ptr<Token>(m_token),
         dispatcher = m_dispatcher](void*, const Platform::EventArgs&) {
            if (token->DirectoryQueued.exchange(true)) return;
            dispatcher->Post([weak] {
                if (const auto live = weak.lock()) {
                    live->DirectoryQueued = false;
                    live->Owner->Reconcile();
                }
            });
        });
    // Raised on the UI thread, for the changes of every open unit.
    m_feedSubscription = m_registry.OnChange().Subscribe(
        [this](void*, const ChangeEntry& entry) { Refresh(entry.UnitId); });
    Reconcile();
}

std::shared_ptr<UnitLease> UnitWatcher::Connection(const QString& id) const {
    const auto it = m_watched.find(id);
    return it == m_watched.end() ? nullptr : it->second->Lease;
}

void UnitWatcher::Drop(Watched& watched) {
    if (!watched.Lease) return;
    // Waits for a raise in progress on the delivery thread.
    watched.Lease->OnStatusChanged().Unsubscribe(watched.StatusSubscription);
    watched.Lease->Detach();
    watched.Lease.reset();
}

void UnitWatcher::Reconcile() {
    QSet<QString> present;
    for (const auto& info : m_directory.Units()) {
        if (!m_ids.isEmpty() && !m_ids.contains(info->Id())) continue;
        present.insert(info->Id());
        if (m_watched.count(info->Id())) continue;
        auto watched = std::make_shared<Watched>();
        watched->Name = info->InstanceName();
        m_watched[info->Id()] = watched;
        UnitChange found{UnitChange::EKind::Found, info->Id(), info->InstanceName(), {}};
        found.State.Id = info->Id();
        found.State.Name = info->InstanceName();
        found.State.HostName = info->HostName();
        found.State.Model = info->Model().value_or(QString());
        m_handler(found);
        Open(info);
    }
    for (auto it = m_watched.begin(); it != m_watched.end();) {
        if (present.contains(it->first)) {
            ++it;
            continue;
        }
        const auto watched = it->second;
        const QString id = it->first;
        it = m_watched.erase(it);
        Drop(*watched);
        UnitChange lost{UnitChange::EKind::Lost, id, watched->Name, {}};
        lost.State.Id = id;
        lost.State.Name = watched->Name;
        m_handler(lost);
    }
}

void UnitWatcher::Refresh(const QString& id) {
    const auto it = m_watched.find(id);
    if (it == m_watched.end()) return;
    Watched& watched = *it->second;
    watched.Queued = false;
    if (!watched.Lease) return;
    UnitSnapshot now = UnitSnapshot::Of(*watched.Lease);
    const auto kind = UnitChange::KindOf(watched.HasState ? &watched.Last : nullptr, now);
    if (!kind) return;
    watched.HasState = true;
    watched.Last = now;
    m_handler(UnitChange{*kind, id, now.Name, now});
}

QCoro::Task<> UnitWatcher::Open(Model::DeviceInfoPtr info) {
    const QString id = info->Id();
    QPointer<UnitWatcher> self(this);
    auto lease = co_await m_registry.Acquire(info->InstanceName(), id);
    // The watcher may have gone or dropped the unit meanwhile.
    if (!self) {
        if (lease) lease->Detach();
        co_return;
    }
    const auto it = m_watched.find(id);
    if (!lease || it == m_watched.end()) {
        if (lease) lease->Detach();
        co_return;
    }
    Watched* watched = it->second.get();
    watched->Lease = std::move(lease);
    // On the delivery thread (liveness: the UI thread): a status that is
    // valid again, an info and a change of liveness wake the UI thread; the
    // settings and button states come through the feed.
    watched->StatusSubscription = watched->Lease->OnStatusChanged().Subscribe(
        [watched, id, weak = std::weak_ptr<Token>(m_token),
         dispatcher = m_dispatcher](void*, const Model::StatusChange& what) {
            if (!(what & (Model::EStatusPart::Liveness | Model::EStatusPart::Info))) return;
            if (watched->Queued.exchange(true)) return;
            dispatcher->Post([weak, id] {
                if (const auto live = weak.lock()) live->Owner->Refresh(id);
            });
        });
    Refresh(id);
}

}  // namespace KelmControl::Services
