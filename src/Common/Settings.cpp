/*
 * Keeps the operator's network settings in one process-wide state behind a mutex and writes
 * changes through to a store. Each accessor takes the lock and then calls EnsureInitialised, which
 * on the first access loads and repairs the stored values and notes what it replaced. Group, port
 * and interfaces are then served from memory, while the manual units are read from the store on
 * each call. UseStore only swaps the store and marks the state as not loaded, so the next accessor
 * loads from the new one.
 */
#include "Common/Settings.h"

#include <QMetaType>
#include <mutex>
#include <optional>
#include <utility>

#include "Common/Defs.h"

namespace KelmControl::Common {

namespace {

// Everything in here is read and written under the mutex. It is not recursive, so code that runs
// under it, the store's Get and Set included, must not call a Settings method that locks.
struct State {
    std::mutex mutex;
    std::shared_ptr<Platform::ISettingsStore> store;
    bool initialised = false;
    std::optional<Platform::HostName> multicastIp;
    QString multicastPort;
    QStringList multicastInterfaces;
    std::vector<Settings::Replacement> replacements;
};

State& GetState() {
    // Built on the first call, which the language makes safe between threads and independent of
    // the order in which other statics are set up.
    static State state;
    return state;
}

// A value of any type but text counts as absent.
std::optional<QString> ReadText(const Platform::ISettingsStore& store, const QString& key) {
    const auto value = store.Get(key);
    if (!value || value->typeId() != QMetaType::QString) return std::nullopt;
    return value->toString();
}

// A list of interface names; one name alone is what a settings file gives
// back for a list of one, and an empty text or no value for an empty list.
// Nothing for any other value, or a list holding something that is no name.
std::optional<QStringList> ReadNames(const QVariant& value) {
    QStringList names;
    if (value.typeId() == QMetaType::QStringList) {
        names = value.toStringList();
    } else if (value.typeId() == QMetaType::QString) {
        if (!value.toString().isEmpty()) names = QStringList{value.toString()};
    } else if (value.isValid()) {
        return std::nullopt;
    }
    // Empty entries go before the check, since IsInterfaceName refuses an empty name and one of
    // them would void the whole list.
    names.removeAll(QString());
    for (const QString& name : names) {
        if (!Settings::IsInterfaceName(name)) return std::nullopt;
    }
    names.removeDuplicates();
    return names;
}

// What the operator is shown of a stored value that is no text.
QString DescribeStored(const QVariant& value) {
    return value.canConvert<QString>() ? value.toString() : QString();
}

// Runs under the state's lock. A stored value that cannot be used is
// replaced, in memory and in the store, by its default; other keys are left.
void EnsureInitialised(State& state) {
    if (state.initialised) return;
    if (!state.store) state.store = std::make_shared<Platform::QSettingsStore>();
    // Replacements nobody took from an earlier store are dropped, so the list speaks only of the
    // store being loaded now.
    state.replacements.clear();

    // The default comes first: an absent key keeps it, and then nothing is written or reported.
    state.multicastIp = Platform::HostName(Defs::DefaultMulticastIp);
    if (const auto stored = state.store->Get(Settings::keyMulticastIp)) {
        const auto text = ReadText(*state.store, Settings::keyMulticastIp);
        // A stored value that is not text skips the parser and takes the same path as text the
        // parser refuses.
        if (auto ip = text ? Settings::ParseMulticastIp(*text) : std::nullopt) {
            state.multicastIp = std::move(*ip);
        } else {
            state.store->Set(Settings::keyMulticastIp, Defs::DefaultMulticastIp);
            state.replacements.push_back(
                {Settings::keyMulticastIp, DescribeStored(*stored), Defs::DefaultMulticastIp});
        }
    }

    state.multicastPort = Defs::DefaultMulticastPort;
    if (const auto stored = state.store->Get(Settings::keyMulticastPort)) {
        const auto text = ReadText(*state.store, Settings::keyMulticastPort);
        if (auto port = text ? Settings::ParseMulticastPort(*text) : std::nullopt) {
            state.multicastPort = std::move(*port);
        } else {
            // Only reported here; the write below puts the default into the store.
            state.replacements.push_back(
                {Settings::keyMulticastPort, DescribeStored(*stored), Defs::DefaultMulticastPort});
        }
    }
    // Kept as text; a write syncs the file to disk, so an unchanged one is not rewritten.
    if (ReadText(*state.store, Settings::keyMulticastPort) != state.multicastPort) {
        // Reached for an absent key, a value that is not text, a refused port and a port in
        // another spelling. A stored " +06111" is rewritten as "6111" without a replacement being
        // reported, since its value was usable.
        state.store->Set(Settings::keyMulticastPort, state.multicastPort);
    }
    state.multicastInterfaces.clear();
    if (const auto stored = state.store->Get(Settings::keyMulticastInterfaces)) {
        if (auto names = ReadNames(*stored)) {
            state.multicastInterfaces = std::move(*names);
        } else {
            state.store->Set(Settings::keyMulticastInterfaces, QStringList());
            // A list is joined by hand because QVariant turns a string list into text only when it
            // holds exactly one entry.
            const QString shown = stored->typeId() == QMetaType::QStringList
                                      ? stored->toStringList().join(u", ")
                                      : DescribeStored(*stored);
            // An empty replacement: every interface.
            state.replacements.push_back({Settings::keyMulticastInterfaces, shown, QString()});
        }
    }
    // Set last, so that an exception during loading leaves the state unloaded and the next access
    // starts again.
    state.initialised = true;
}

}  // namespace

std::optional<Platform::HostName> Settings::ParseMulticastIp(const QString& text) {
    auto host = Platform::HostName::TryCreate(text);
    // The kind is checked before the address is read as IPv4; host names and other address kinds
    // end here.
    if (!host || host->Type() != Platform::HostName::Kind::Ipv4) return std::nullopt;
    // 224.0.0.0/4: only such a group can be joined.
    if ((host->Ipv4Address() >> 28) != 0xEu) return std::nullopt;
    return host;
}

bool Settings::IsInterfaceName(const QString& name) {
    // The limit counts UTF-8 bytes, not characters: eight letters of two bytes each make 16 and
    // are refused.
    const QByteArray bytes = name.toUtf8();
    if (bytes.isEmpty() || bytes.size() > 15 || name == u"." || name == u"..") return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u':' || c.isSpace() || !c.isPrint()) return false;
    }
    return true;
}

std::optional<QString> Settings::ParseMulticastPort(const QString& text) {
    QStringView digits = QStringView(text).trimmed();
    // One plus sign is skipped; a second one, or a space behind it, fails the digit check below.
    if (digits.startsWith(u'+')) digits = digits.mid(1);
    if (digits.isEmpty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c.unicode() - u'0');
        // Checked after each digit, so the value is at most 65535 before the next one and 655359
        // after it. However long the text is, the 32-bit value cannot overflow.
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    // Written anew from the number, so that equal ports have equal text: "006111" gives "6111".
    return QString::number(value);
}

std::vector<Settings::Replacement> Settings::TakeReplacements() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    EnsureInitialised(state);
    // Hands the list over and leaves an empty one, under the same lock, so two callers cannot both
    // get an entry.
    return std::exchange(state.replacements, {});
}

Platform::HostName Settings::MulticastIp() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    EnsureInitialised(state);
    return *state.multicastIp;
}

void Settings::SetMulticastIp(const Platform::HostName& value) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    // Loading must come before the assignment: a load after it would overwrite the new value with
    // the stored one. It also makes sure there is a store to write to.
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
    // Kept as given, in memory and in the store. The text ParseMulticastPort returns is the form a
    // later load leaves unchanged.
    state.multicastPort = value;
    state.store->Set(keyMulticastPort, value);
}

std::vector<ManualUnit> Settings::ManualUnits() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    EnsureInitialised(state);
    // Parsed afresh on each call. A missing value or one that is not text becomes empty text,
    // which is no JSON array and so gives an empty list.
    return ParseManualUnits(ReadText(*state.store, keyManualUnits).value_or(QString()));
}

void Settings::SetManualUnits(const std::vector<ManualUnit>& units) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    EnsureInitialised(state);
    state.store->Set(keyManualUnits, FormatManualUnits(units));
}

QStringList Settings::MulticastInterfaces() {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    EnsureInitialised(state);
    return state.multicastInterfaces;
}

void Settings::SetMulticastInterfaces(const QStringList& names) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    EnsureInitialised(state);
    state.multicastInterfaces = names;
    state.store->Set(keyMulticastInterfaces, names);
}

void Settings::UseStore(std::shared_ptr<Platform::ISettingsStore> store) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    // A null pointer is allowed: the next access then creates the QSettings store.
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
