#include "Common/Settings.h"

#include <QMetaType>
#include <mutex>
#include <optional>

#include "Common/Defs.h"

namespace KelmControl::Common {

namespace {

struct State {
    std::mutex mutex;
    std::shared_ptr<Platform::ISettingsStore> store;
    bool initialised = false;
    std::optional<Platform::HostName> multicastIp;
    QString multicastPort;
};

State& GetState() {
    static State state;
    return state;
}

// A value of any type but text counts as absent.
std::optional<QString> ReadText(const Platform::ISettingsStore& store, const QString& key) {
    const auto value = store.Get(key);
    if (!value || value->typeId() != QMetaType::QString) return std::nullopt;
    return value->toString();
}

// Runs under the state's lock.
void EnsureInitialised(State& state) {
    if (state.initialised) return;
    if (!state.store) state.store = std::make_shared<Platform::QSettingsStore>();
    state.multicastIp = Platform::HostName(Defs::DefaultMulticastIp);
    state.multicastPort = Defs::DefaultMulticastPort;

    // A stored address that is no host name (it cannot come from the setter)
    // falls back to the default rather than failing every later start.
    const QString ipText = ReadText(*state.store, Settings::keyMulticastIp).value_or(Defs::DefaultMulticastIp);
    if (auto ip = Platform::HostName::TryCreate(ipText)) state.multicastIp = std::move(*ip);

    state.multicastPort =
        ReadText(*state.store, Settings::keyMulticastPort).value_or(Defs::DefaultMulticastPort);
    state.store->Set(Settings::keyMulticastPort, state.multicastPort);
    state.initialised = true;
}

}  // namespace

Platform::HostName Settings::MulticastIp() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    EnsureInitialised(state);
    return *state.multicastIp;
}

void Settings::SetMulticastIp(const Platform::HostName& value) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    EnsureInitialised(state);
    state.multicastIp = value;
    state.store->Set(keyMulticastIp, value.CanonicalName());
}

QString Settings::MulticastPort() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    EnsureInitialised(state);
    return state.multicastPort;
}

void Settings::SetMulticastPort(const QString& value) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    EnsureInitialised(state);
    state.multicastPort = value;
    state.store->Set(keyMulticastPort, value);
}

std::vector<ManualUnit> Settings::ManualUnits() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    EnsureInitialised(state);
    return ParseManualUnits(ReadText(*state.store, keyManualUnits).value_or(QString()));
}

void Settings::SetManualUnits(const std::vector<ManualUnit>& units) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    EnsureInitialised(state);
    state.store->Set(keyManualUnits, FormatManualUnits(units));
}

void Settings::UseStore(std::shared_ptr<Platform::ISettingsStore> store) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    state.store = std::move(store);
    state.initialised = false;
}

std::shared_ptr<Platform::ISettingsStore> Settings::Store() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    EnsureInitialised(state);
    return state.store;
}

}  // namespace KelmControl::Common
