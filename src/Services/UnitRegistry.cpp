/*
 * Shares one connection per unit id by counting leases on it. The first Acquire for an id records
 * an entry, runs the opener and then signals Done; callers arriving meanwhile wait for that
 * signal, and later ones get a lease at once. Each lease calls back into State::Release, and the
 * last one removes the entry and detaches the device. The map and counts have no lock, so all of
 * this relies on staying on one thread.
 */
#include "Services/UnitRegistry.h"

#include <qcorosignal.h>

#include <QPointer>

#include "ModelImpl/KelmDevice.h"
#include "Services/UnitLease.h"

namespace KelmControl::Services {

struct UnitRegistry::Entry {
    // Null while the connection is being opened and after an opening that failed.
    std::shared_ptr<Model::IKelmDevice> Device;
    int Leases = 0;
    // Present while the connection is being opened.
    std::unique_ptr<UnitOpening> Opening;
};

struct UnitRegistry::State {
    std::map<QString, std::shared_ptr<Entry>> Entries;

    // With two leases, the first release lowers the count to 1 and returns; the second reaches 0
    // and closes the connection.
    void Release(const QString& id, const std::shared_ptr<Entry>& entry) {
        if (--entry->Leases > 0) return;
        const auto it = Entries.find(id);
        // The entry is compared as well as the id, so that a newer entry under the same id is not
        // removed. Erasing before Detach means that an Acquire made during the detach does not
        // find the closing connection.
        if (it != Entries.end() && it->second == entry) Entries.erase(it);
        entry->Device->Detach();
    }
};

namespace {

std::shared_ptr<Model::IKelmDevice> NewLease(const std::shared_ptr<UnitRegistry::State>& state,
                                             const QString& id,
                                             const std::shared_ptr<UnitRegistry::Entry>& entry) {
    ++entry->Leases;
    // The callback holds only weak references, so a lease does not keep the registry's state
    // alive. Once that state is gone, giving the lease back does nothing.
    std::weak_ptr<UnitRegistry::State> weakState = state;
    std::weak_ptr<UnitRegistry::Entry> weakEntry = entry;
    return std::make_shared<UnitLease>(entry->Device, [weakState, weakEntry, id] {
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

UnitRegistry::UnitRegistry(Opener opener)
    : m_opener(std::move(opener)), m_state(std::make_shared<State>()) {}

UnitRegistry::~UnitRegistry() {
    // Leases that outlive the registry keep their connection to themselves.
    for (auto& [id, entry] : m_state->Entries) {
        if (entry->Device) entry->Device->Detach();
    }
}

QCoro::Task<std::shared_ptr<Model::IKelmDevice>> UnitRegistry::Acquire(QString name, QString id) {
    // A local owner keeps the entries alive across the suspensions below, even if the registry is
    // destroyed meanwhile.
    const auto state = m_state;
    for (;;) {
        const auto it = state->Entries.find(id);
        if (it == state->Entries.end()) break;
        const auto entry = it->second;
        if (!entry->Opening) co_return NewLease(state, id, entry);
        // The wait resumes from the event loop, after the opening has ended:
        // the entry may be gone again by then, so look once more.
        QPointer<UnitOpening> opening = entry->Opening.get();
        co_await qCoro(opening.data(), &UnitOpening::Done);
        // The opening this caller waited for failed: so does the caller.
        if (!entry->Device) co_return std::shared_ptr<Model::IKelmDevice>{};
    }
    auto entry = std::make_shared<Entry>();
    entry->Opening = std::make_unique<UnitOpening>();
    // Stored before the opener is awaited, so a second caller for this id finds the entry and
    // waits instead of opening another connection.
    state->Entries[id] = entry;
    std::shared_ptr<Model::IKelmDevice> device;
    try {
        device = co_await m_opener(name, id);
    } catch (...) {
        // An exception from the opener is treated like a null device, so the clean-up and the
        // signal below still happen.
        device = nullptr;
    }
    entry->Device = device;
    // Taking the object out clears Opening before Done is emitted, so a resumed waiter sees an
    // entry that is ready or gone.
    UnitOpening* opening = entry->Opening.release();
    const auto it = state->Entries.find(id);
    if (!device && it != state->Entries.end() && it->second == entry) state->Entries.erase(it);
    std::shared_ptr<Model::IKelmDevice> lease;
    // The opener's own lease is counted before the waiters are woken, so a waiter that gives its
    // lease back quickly cannot bring the count to 0.
    if (device) lease = NewLease(state, id, entry);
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
