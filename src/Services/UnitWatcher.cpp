#include "Services/UnitWatcher.h"

#include <QPointer>
#include <QSet>

namespace KelmControl::Services {

namespace {

constexpr int POLL_INTERVAL_MS = 50;

bool InfoDiffers(const UnitSnapshot& a, const UnitSnapshot& b) {
    return a.FirmwareVersion != b.FirmwareVersion || a.MulticastAddress != b.MulticastAddress ||
           a.MulticastPort != b.MulticastPort || a.HostName != b.HostName || a.Model != b.Model ||
           a.Name != b.Name;
}

}  // namespace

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
    return {};
}

UnitWatcher::UnitWatcher(UnitDirectory& directory, UnitRegistry& registry, QStringList ids,
                         Handler handler)
    : m_directory(directory),
      m_registry(registry),
      m_ids(std::move(ids)),
      m_handler(std::move(handler)) {
    m_timer.setInterval(POLL_INTERVAL_MS);
    connect(&m_timer, &QTimer::timeout, this, &UnitWatcher::Poll);
}

UnitWatcher::~UnitWatcher() {
    for (auto& [id, watched] : m_watched) {
        if (watched->Lease) watched->Lease->Detach();
    }
}

void UnitWatcher::Start() {
    m_timer.start();
    Poll();
}

std::shared_ptr<UnitLease> UnitWatcher::Connection(const QString& id) const {
    const auto it = m_watched.find(id);
    return it == m_watched.end() ? nullptr : it->second->Lease;
}

void UnitWatcher::Poll() {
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
        if (watched->Lease) watched->Lease->Detach();
        UnitChange lost{UnitChange::EKind::Lost, id, watched->Name, {}};
        lost.State.Id = id;
        lost.State.Name = watched->Name;
        m_handler(lost);
    }
    for (const auto& [id, watched] : m_watched) {
        if (!watched->Lease) continue;
        UnitSnapshot now = UnitSnapshot::Of(*watched->Lease);
        // Nothing worth a line before the unit has told its state.
        if (!watched->HasState && !now.StatusValid) continue;
        if (watched->HasState && now.SameBesidesMeter(watched->Last)) continue;
        UnitChange::EKind kind = UnitChange::EKind::Status;
        if (watched->HasState && now.Alive != watched->Last.Alive) {
            kind = UnitChange::EKind::Alive;
        } else if (watched->HasState && InfoDiffers(now, watched->Last)) {
            kind = UnitChange::EKind::Info;
        }
        watched->HasState = true;
        watched->Last = now;
        m_handler(UnitChange{kind, id, now.Name, now});
    }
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
    it->second->Lease = std::move(lease);
}

}  // namespace KelmControl::Services
