#include "Services/UnitRegistry.h"

#include <qcorosignal.h>

#include <QDateTime>
#include <QPointer>

#include "ModelImpl/KelmDevice.h"
#include "Services/ChangeFields.h"
#include "Services/UnitLease.h"

namespace KelmControl::Services {

namespace {

// A change of one field waiting for its result.
struct Pending {
    ChangeEntry Entry;
    // A later change from the same source to the same field took it over.
    bool Merged = false;
};

QString PendingKey(const QString& id, const QString& field) { return id + u'\n' + field; }

}  // namespace

struct UnitRegistry::Entry {
    std::shared_ptr<Model::IKelmDevice> Device;
    int Leases = 0;
    // Present while the connection is being opened.
    std::unique_ptr<UnitOpening> Opening;
    Platform::SubscriptionId SettingsSubscription = 0;
};

struct UnitRegistry::State : std::enable_shared_from_this<UnitRegistry::State> {
    std::shared_ptr<Platform::IDispatcher> Dispatcher;
    std::map<QString, std::shared_ptr<Entry>> Entries;
    std::map<QString, std::shared_ptr<Pending>> PendingFields;
    Platform::Event<ChangeEntry> OnChange;

    void Release(const QString& id, const std::shared_ptr<Entry>& entry) {
        if (--entry->Leases > 0) return;
        const auto it = Entries.find(id);
        if (it != Entries.end() && it->second == entry) Entries.erase(it);
        Close(*entry);
    }

    // Waits for a feed handler running on the delivery thread before the
    // connection is let go.
    static void Close(Entry& entry) {
        if (!entry.Device) return;
        entry.Device->OnSettingsChanged().Unsubscribe(entry.SettingsSubscription);
        entry.Device->Detach();
    }

    // On the delivery thread, for every status that changes the settings or
    // button states: only a change nobody here asked for crosses to the UI thread.
    void Watch(Entry& entry) {
        std::weak_ptr<State> weak = weak_from_this();
        const QString id = entry.Device->Id();
        const QString name = entry.Device->Name();
        auto dispatcher = Dispatcher;
        entry.SettingsSubscription = entry.Device->OnSettingsChanged().Subscribe(
            [weak, id, name, dispatcher](void*, const Model::SettingsWordChange& change) {
                const std::uint64_t elsewhere = (change.Before ^ change.After) & ~change.Own;
                if (elsewhere == 0) return;
                const QDateTime seen = QDateTime::currentDateTime();
                dispatcher->Post([weak, id, name, change, elsewhere, seen] {
                    if (const auto state = weak.lock()) {
                        state->ReportElsewhere(id, name, change, elsewhere, seen);
                    }
                });
            });
    }

    void ReportElsewhere(const QString& id, const QString& name,
                         const Model::SettingsWordChange& change, std::uint64_t fields,
                         const QDateTime& seen) {
        for (const auto& field : ChangeFields::Between(change.Before, change.After, fields)) {
            OnChange.Raise(this, ChangeEntry{seen, id, name, field.Name, field.Before, field.After,
                                             Model::EChangeResult::Confirmed,
                                             ChangeSource{ChangeSource::EKind::Elsewhere, {}, {}}});
        }
    }

    std::vector<std::shared_ptr<Pending>> Open(const Model::IKelmDevice& device,
                                               const Model::SettingsChange& change,
                                               const ChangeSource& source) {
        const QDateTime sent = QDateTime::currentDateTime();
        std::vector<std::shared_ptr<Pending>> opened;
        for (auto& field : ChangeFields::Requested(change, device.Status())) {
            // A field asked for as it already is changes nothing: a preset
            // sets every field, and the log would list each unchanged one.
            if (!field.Before.isEmpty() && field.Before == field.After) continue;
            const QString key = PendingKey(device.Id(), field.Name);
            auto& slot = PendingFields[key];
            if (slot && !slot->Merged && slot->Entry.Source == source) {
                field.Before = slot->Entry.Before;
                slot->Merged = true;
            }
            slot = std::make_shared<Pending>(
                Pending{ChangeEntry{sent, device.Id(), device.Name(), field.Name, field.Before,
                                    field.After, Model::EChangeResult::Confirmed, source},
                        false});
            opened.push_back(slot);
        }
        return opened;
    }

    void Decide(const std::vector<std::shared_ptr<Pending>>& opened, Model::EChangeResult result) {
        for (const auto& pending : opened) {
            if (pending->Merged) continue;
            const QString key = PendingKey(pending->Entry.UnitId, pending->Entry.Field);
            if (const auto it = PendingFields.find(key);
                it != PendingFields.end() && it->second == pending) {
                PendingFields.erase(it);
            }
            pending->Entry.Result = result;
            OnChange.Raise(this, pending->Entry);
        }
    }
};

namespace {

QCoro::Task<Model::EChangeResult> RequestOn(std::weak_ptr<UnitRegistry::State> weak,
                                            std::shared_ptr<Model::IKelmDevice> device,
                                            Model::SettingsChange change, ChangeSource source) {
    std::vector<std::shared_ptr<Pending>> opened;
    if (const auto state = weak.lock()) opened = state->Open(*device, change, source);
    const Model::EChangeResult result = co_await device->RequestChange(std::move(change));
    if (const auto state = weak.lock()) state->Decide(opened, result);
    co_return result;
}

std::shared_ptr<UnitLease> NewLease(const std::shared_ptr<UnitRegistry::State>& state,
                                    const QString& id,
                                    const std::shared_ptr<UnitRegistry::Entry>& entry,
                                    ChangeSource source) {
    ++entry->Leases;
    std::weak_ptr<UnitRegistry::State> weakState = state;
    std::weak_ptr<UnitRegistry::Entry> weakEntry = entry;
    auto device = entry->Device;
    return std::make_shared<UnitLease>(
        device, std::move(source),
        [weakState, device](Model::SettingsChange change, ChangeSource from) {
            return RequestOn(weakState, device, std::move(change), std::move(from));
        },
        [weakState, weakEntry, id] {
            const auto state = weakState.lock();
            const auto entry = weakEntry.lock();
            if (state && entry) state->Release(id, entry);
        });
}

}  // namespace

// Null comes only from a failed CreateNew. The result of Connect is not consulted, so a created
// device is returned whether or not it connected.
UnitRegistry::Opener UnitRegistry::ManagerOpener(Model::IDeviceManager* manager) {
    return [manager](QString name, QString id) -> QCoro::Task<std::shared_ptr<Model::IKelmDevice>> {
        auto device =
            co_await ModelImpl::KelmDevice::CreateNew(std::move(name), std::move(id), manager);
        if (!device) co_return std::shared_ptr<Model::IKelmDevice>{};
        co_await device->Connect();
        co_return device;
    };
}

UnitRegistry::UnitRegistry(Opener opener, std::shared_ptr<Platform::IDispatcher> dispatcher)
    : m_opener(std::move(opener)), m_state(std::make_shared<State>()) {
    m_state->Dispatcher = std::move(dispatcher);
}

UnitRegistry::~UnitRegistry() {
    // Leases that outlive the registry keep their connection to themselves.
    for (auto& [id, entry] : m_state->Entries) State::Close(*entry);
}

Platform::Event<ChangeEntry>& UnitRegistry::OnChange() { return m_state->OnChange; }

QCoro::Task<std::shared_ptr<UnitLease>> UnitRegistry::Acquire(QString name, QString id) {
    static const ChangeSource PANEL{ChangeSource::EKind::Panel, {}, {}};
    return Acquire(std::move(name), std::move(id), PANEL);
}

QCoro::Task<std::shared_ptr<UnitLease>> UnitRegistry::Acquire(QString name, QString id,
                                                              ChangeSource source) {
    const auto state = m_state;
    for (;;) {
        const auto it = state->Entries.find(id);
        if (it == state->Entries.end()) break;
        const auto entry = it->second;
        if (!entry->Opening) co_return NewLease(state, id, entry, std::move(source));
        // The wait resumes from the event loop, after the opening has ended:
        // the entry may be gone again by then, so look once more.
        QPointer<UnitOpening> opening = entry->Opening.get();
        co_await qCoro(opening.data(), &UnitOpening::Done);
        // The opening this caller waited for failed: so does the caller.
        if (!entry->Device) co_return std::shared_ptr<UnitLease>{};
    }
    auto entry = std::make_shared<Entry>();
    entry->Opening = std::make_unique<UnitOpening>();
    state->Entries[id] = entry;
    std::shared_ptr<Model::IKelmDevice> device;
    try {
        device = co_await m_opener(name, id);
    } catch (...) {
        device = nullptr;
    }
    entry->Device = device;
    if (device) state->Watch(*entry);
    UnitOpening* opening = entry->Opening.release();
    const auto it = state->Entries.find(id);
    if (!device && it != state->Entries.end() && it->second == entry) state->Entries.erase(it);
    std::shared_ptr<UnitLease> lease;
    if (device) lease = NewLease(state, id, entry, std::move(source));
    emit opening->Done();
    // Queued resumptions of the waiters are delivered before the deletion.
    opening->deleteLater();
    co_return lease;
}

int UnitRegistry::LeaseCount(const QString& id) const {
    const auto it = m_state->Entries.find(id);
    // Also 0 while the first opening is still under way.
    return it == m_state->Entries.end() ? 0 : it->second->Leases;
}

QStringList UnitRegistry::OpenIds() const {
    QStringList ids;
    for (const auto& [id, entry] : m_state->Entries) {
        // Entries still being opened have no device yet and are left out.
        if (entry->Device) ids << id;
    }
    return ids;
}

}  // namespace KelmControl::Services
