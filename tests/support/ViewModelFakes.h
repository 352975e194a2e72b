#pragma once

// Fakes for the view-model tests: a connection, a monitor and a manager.

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Model/IDeviceManager.h"
#include "Model/IKelmDevice.h"
#include "Model/INetworkMonitor.h"
#include "Platform/HostName.h"

namespace KelmControl::Testing {

// The fields are independent of each other: valid starts as false and stays so when a gain or a
// mode is set, so a test that wants a usable status has to set it too.
struct FakeKelmStatus final : Model::IKelmStatus {
    bool valid = false;
    Model::EInputSel inputType = Model::EInputSel::Line;
    std::uint8_t inputGain = 0;
    bool manualInputControlEnabled = false;
    Model::EButtonMode programButtonMode = Model::EButtonMode::Intelligent;
    bool programMutesTb = false;
    bool programState = false;
    Model::EButtonMode talkbackButtonMode = Model::EButtonMode::Intelligent;
    bool talkbackMutesPgm = false;
    bool talkbackState = false;
    bool feedbackPotLimited = false;
    bool cuePotLimited = false;
    std::uint32_t meterLevel = 0;

    bool IsValid() const override { return valid; }
    Model::EInputSel InputType() const override { return inputType; }
    std::uint8_t InputGain() const override { return inputGain; }
    bool ManualInputControlEnabled() const override { return manualInputControlEnabled; }
    Model::EButtonMode ProgramButtonMode() const override { return programButtonMode; }
    bool ProgramMutesTb() const override { return programMutesTb; }
    bool ProgramState() const override { return programState; }
    Model::EButtonMode TalkbackButtonMode() const override { return talkbackButtonMode; }
    bool TalkbackMutesPgm() const override { return talkbackMutesPgm; }
    bool TalkbackState() const override { return talkbackState; }
    bool FeedbackPotLimited() const override { return feedbackPotLimited; }
    bool CuePotLimited() const override { return cuePotLimited; }
    std::uint32_t MeterLevel() const override { return meterLevel; }
};

// Without a model the attribute map has no "model" key at all, which differs from passing an empty
// text, where the key exists with an empty value. The "vid" key is present in both cases.
inline Model::DeviceInfoPtr MakeDeviceInfo(const QString& address, const QString& port,
                                           const QString& instanceName,
                                           std::optional<QString> model = QStringLiteral("M1"),
                                           const QString& hostName = QStringLiteral("unit.local")) {
    // The map is filled while this pointer is still the only owner; the move below leaves the
    // pointer empty, so later additions have to go above it.
    auto attributes = std::make_shared<Model::AttributeMap>();
    attributes->insert(QStringLiteral("vid"), QStringLiteral("V"));
    if (model) attributes->insert(QStringLiteral("model"), *model);
    return std::make_shared<Model::DeviceDiscoveryInformation>(
        hostName, instanceName, QStringLiteral("_netaudio-cmc._udp"), Platform::HostName(address),
        port, std::move(attributes));
}

// A connection that records every operation as one line of text ("SetInputGain 128")
// and raises OnStatusChanged on whichever thread the test calls Raise from.
class FakeKelmDevice final : public Model::IKelmDevice {
public:
    // A null info is accepted: Info() then returns null and Id() an empty text.
    FakeKelmDevice(QString name, Model::DeviceInfoPtr info)
        : m_name(std::move(name)), m_info(std::move(info)) {}

    // Status() returns a reference to this object, so a change made here shows at once to whoever
    // holds that reference, with no event raised. The setters do not write to it: after
    // SetInputGain(128) inputGain is still what the test put there.
    FakeKelmStatus status;
    Platform::HostName multicastIp{QStringLiteral("239.254.50.123")};
    QString multicastPort = QStringLiteral("6111");
    QString firmwareVersion = QStringLiteral("Unknown");
    bool alive = true;
    QDateTime lastStatusTime;
    // Setter calls leave this alone; a test that needs a value other than 0 writes it here.
    std::uint64_t unconfirmedFields = 0;
    // Setters fault with this text when set.
    std::optional<QString> failure;

    QStringList Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    int ConnectCount() const { return m_connects.load(); }
    int DetachCount() const { return m_detaches.load(); }
    void RaiseStatusChanged(Model::StatusChange parts) { m_statusChanged.Raise(this, parts); }

    QString Name() const override { return m_name; }
    QString Id() const override { return m_info ? m_info->Id() : QString(); }
    Model::DeviceInfoPtr Info() const override { return m_info; }
    bool Alive() const override { return alive; }
    // The count goes up during the call itself, because a QCoro task starts running at once and
    // does not wait to be awaited. The result is true whatever alive says, and alive is not
    // changed.
    QCoro::Task<bool> Connect() override {
        ++m_connects;
        co_return true;
    }
    // Only counted: alive and the event's subscribers stay as they were.
    void Detach() override { ++m_detaches; }

    Platform::HostName MulticastIp() const override { return multicastIp; }
    QString MulticastPort() const override { return multicastPort; }
    QString FirmwareVersion() const override { return firmwareVersion; }
    const Model::IKelmStatus& Status() const override { return status; }
    Platform::Event<Model::StatusChange>& OnStatusChanged() override { return m_statusChanged; }
    Platform::Event<Model::SettingsWordChange>& OnSettingsChanged() override {
        return m_settingsChanged;
    }
    QDateTime LastStatusTime() const override { return lastStatusTime; }
    std::uint64_t UnconfirmedFields() const override { return unconfirmedFields; }

    QCoro::Task<> SetInputGain(std::uint8_t gain) override { return Record("SetInputGain", gain); }
    QCoro::Task<> SetInputType(Model::EInputSel type) override {
        return Record("SetInputType", static_cast<int>(type));
    }
    QCoro::Task<> SetEnableManualInputControl(bool enable) override {
        return Record("SetEnableManualInputControl", enable);
    }
    QCoro::Task<> SetProgramButtonMode(Model::EButtonMode mode) override {
        return Record("SetProgramButtonMode", static_cast<int>(mode));
    }
    QCoro::Task<> SetProgramMutesTb(bool enable) override {
        return Record("SetProgramMutesTb", enable);
    }
    QCoro::Task<> SetProgramState(bool state) override { return Record("SetProgramState", state); }
    QCoro::Task<> SetTalkbackButtonMode(Model::EButtonMode mode) override {
        return Record("SetTalkbackButtonMode", static_cast<int>(mode));
    }
    QCoro::Task<> SetTalkbackMutesPgm(bool enable) override {
        return Record("SetTalkbackMutesPgm", enable);
    }
    QCoro::Task<> SetTalkbackState(bool state) override {
        return Record("SetTalkbackState", state);
    }
    QCoro::Task<> SetFeedbackPotLimited(bool enable) override {
        return Record("SetFeedbackPotLimited", enable);
    }
    QCoro::Task<> SetCuePotLimited(bool enable) override {
        return Record("SetCuePotLimited", enable);
    }
    // Recorded as "RequestChange"; completes with `requestResult`.
    Model::EChangeResult requestResult = Model::EChangeResult::Confirmed;
    QCoro::Task<Model::EChangeResult> RequestChange(Model::SettingsChange) override {
        co_await Record("RequestChange", 0);
        co_return requestResult;
    }

private:
    // Shared body of the setters. It never suspends, so the call is already in the list when the
    // setter returns, even if the caller has not awaited the task yet.
    QCoro::Task<> Record(const char* operation, int value) {
        {
            // The block ends the lock before the failure check, so the mutex covers the append and
            // nothing else.
            std::lock_guard lock(m_mutex);
            m_calls << QStringLiteral("%1 %2").arg(QLatin1String(operation)).arg(value);
        }
        // Comes after the append, so a failed attempt still shows in Calls(). The exception is
        // kept in the returned task and is thrown where that task is awaited, not out of the
        // setter call.
        if (failure) throw std::runtime_error(failure->toStdString());
        co_return;
    }

    QString m_name;
    Model::DeviceInfoPtr m_info;
    Platform::Event<Model::StatusChange> m_statusChanged;
    Platform::Event<Model::SettingsWordChange> m_settingsChanged;
    // Mutable because the const Calls() has to lock it.
    mutable std::mutex m_mutex;
    QStringList m_calls;
    // Atomic so that the test thread can read the counts while another thread connects or
    // detaches.
    std::atomic<int> m_connects{0};
    std::atomic<int> m_detaches{0};
};

// A monitor whose events the test raises, from any thread.
class FakeNetworkMonitor final : public Model::INetworkMonitor {
public:
    // StartDiscovery throws this text when set, as a refusing DNS-SD back end would.
    std::optional<QString> startFailure;

    int StartCount() const { return m_starts.load(); }
    int StopCount() const { return m_stops.load(); }

    void RaiseAdded(const Model::DeviceInfoPtr& info) { m_added.Raise(this, info); }
    void RaiseUpdated(const Model::DeviceInfoPtr& info) { m_updated.Raise(this, info); }
    void RaiseRemoved(const QString& id) { m_removed.Raise(this, id); }
    // True while at least one of the three events has a subscriber, so false shows that the code
    // under test has let go of all of them.
    bool HasSubscribers() const {
        return m_added.HasSubscribers() || m_updated.HasSubscribers() || m_removed.HasSubscribers();
    }

    void StartDiscovery() override {
        // Counted before the throw, so StartCount() includes refused starts. The exception leaves
        // the call directly, as this is no coroutine.
        ++m_starts;
        if (startFailure) throw std::runtime_error(startFailure->toStdString());
    }
    void StopDiscovery() override { ++m_stops; }
    void Refresh() override {}
    // The predicate is dropped and never called.
    void SetIsDeviceAlive(Model::DeviceAlivePredicate) override {}
    Platform::Event<Model::DeviceInfoPtr>& OnDeviceAdded() override { return m_added; }
    Platform::Event<Model::DeviceInfoPtr>& OnDeviceUpdated() override { return m_updated; }
    Platform::Event<QString>& OnDeviceRemoved() override { return m_removed; }
    // Null for every id, even for a unit that AddManualUnit has just listed.
    Model::DeviceInfoPtr GetInfoFor(const QString&) const override { return nullptr; }

    // Units added by address: recorded, and listed through the events as the real monitor does.
    std::map<QString, Model::ManualUnitState> manualUnits;
    // An empty name is replaced by "Unit " and the address.
    Model::DeviceInfoPtr AddManualUnit(const Platform::HostName& address, const QString& port,
                                       const QString& name) override {
        auto info = MakeDeviceInfo(address.DisplayName(), port,
                                   name.isEmpty() ? QStringLiteral("Unit ") + address.DisplayName()
                                                  : name);
        // Stored before the event is raised, so a handler that asks GetManualUnitState for the new
        // id finds it. If the id is already there, emplace keeps the old state, and the added
        // event is raised all the same.
        manualUnits.emplace(info->Id(), Model::ManualUnitState{});
        RaiseAdded(info);
        return info;
    }
    void RemoveManualUnit(const QString& id) override {
        // The entry is gone before handlers run, and an unknown id raises nothing, so removing
        // twice gives one event.
        if (manualUnits.erase(id) > 0) RaiseRemoved(id);
    }
    // Gives a copy, or nothing for an id that is not in the map. A test changes the answer by
    // editing manualUnits.
    std::optional<Model::ManualUnitState> GetManualUnitState(const QString& id) const override {
        const auto it = manualUnits.find(id);
        if (it == manualUnits.end()) return std::nullopt;
        return it->second;
    }

private:
    Platform::Event<Model::DeviceInfoPtr> m_added;
    Platform::Event<Model::DeviceInfoPtr> m_updated;
    Platform::Event<QString> m_removed;
    std::atomic<int> m_starts{0};
    std::atomic<int> m_stops{0};
};

// A manager whose Start and Stop complete at once, or fault when told to.
class FakeDeviceManager final : public Model::IDeviceManager {
public:
    // Both texts are thrown inside a coroutine, so they surface when the task is awaited and not
    // from the call to Start or Stop.
    std::optional<QString> startFailure;
    std::optional<QString> stopFailure;

    int StartCount() const { return m_starts; }
    int StopCount() const { return m_stops; }
    int SettingsChangeCount() const { return m_settingsChanges; }
    void RaiseError(const QString& message) { m_error.Raise(this, message); }

    QCoro::Task<Model::DeviceInfoPtr> AddDevice(std::shared_ptr<Model::IManagedDevice>) override {
        co_return Model::DeviceInfoPtr{};
    }
    void RemoveDevice(Model::IManagedDevice*) override {}
    QCoro::Task<> Start() override {
        ++m_starts;
        if (startFailure) throw std::runtime_error(startFailure->toStdString());
        co_return;
    }
    QCoro::Task<> Stop() override {
        ++m_stops;
        if (stopFailure) throw std::runtime_error(stopFailure->toStdString());
        co_return;
    }
    QCoro::Task<> OnMulticastSettingsChanged() override {
        ++m_settingsChanges;
        co_return;
    }
    Platform::Event<QString>& OnError() override { return m_error; }
    Platform::Event<Model::NetworkCondition>& OnCondition() override { return m_condition; }
    Model::TrafficCounters& Counters() override { return m_counters; }
    void RaiseCondition(const QString& key, const QString& text) {
        m_condition.Raise(this, Model::NetworkCondition{key, text});
    }

private:
    Platform::Event<QString> m_error;
    Platform::Event<Model::NetworkCondition> m_condition;
    Model::TrafficCounters m_counters;
    // Plain integers, unlike the counts of the other two fakes, so the calls and the reading of
    // the counts belong on one thread.
    int m_starts = 0;
    int m_stops = 0;
    int m_settingsChanges = 0;
};

}  // namespace KelmControl::Testing
