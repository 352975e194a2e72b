/*
 * Serves canned panel state and logs what is asked of it. Getters read straight from Values, but
 * setters never write there: they go through Record, which appends a Call, may wait at the gate
 * and then completes or throws. A test that wants a change to show therefore edits Values itself
 * and calls Notify. Calls holds setters and DetachDevice in one sequence, so their relative order
 * can be checked.
 */
#pragma once

#include <QString>
#include <QVariant>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Gate.h"
#include "Platform/Culture.h"
#include "ViewModels/IKelmPanelViewModel.h"

namespace KelmControl::Testing {

// A panel view model whose getters return what the test puts in Values and
// whose setters record each call. Setters complete at once, fail when Fail is
// set, or wait for Gate when one is given.
class FakePanelViewModel final : public ViewModels::IKelmPanelViewModel {
public:
    explicit FakePanelViewModel(QString id = QStringLiteral("10.77.0.21:41161"),
                                QString name = QStringLiteral("Studio 1"))
        : m_id(std::move(id)) {
        // Overwrites the name that State's own initialiser has already set, since members are
        // built before this body runs.
        Values.Name = std::move(name);
    }

    // One recorded request. Enum arguments are stored as int, so an expected Call needs the same
    // cast; DetachDevice carries an invalid QVariant.
    struct Call {
        QString Name;
        QVariant Value;
        // With this, whole vectors of calls can be compared by a single ==, which checks order and
        // length too.
        bool operator==(const Call& other) const {
            return Name == other.Name && Value == other.Value;
        }
    };
    // Preset to a live unit with a valid status and its switches off. The fields are independent
    // of each other: setting ProgramState, for instance, has no effect on TalkbackState even when
    // ProgramMutesTb is true.
    struct State {
        QString Name = QStringLiteral("Studio 1");
        // One row per line, with a tab between label and value. The adjacent literals join into
        // one string, so "Host " and "name" form a single label. The text is not built from the
        // fields below and must be changed along with them.
        QString DeviceInfo = QStringLiteral(
            "Address\t10.77.0.21 : 41161\nMulticast\t239.254.50.123 : 6111\nHost "
            "name\tkelm-21.local\n"
            "Model\tCMC-2\nFirmware\t2.4.1");
        QString HostName = QStringLiteral("kelm-21.local");
        QString UnicastIpAddress = QStringLiteral("10.77.0.21");
        QString UnicastPort = QStringLiteral("41161");
        QString MulticastIpAddress = QStringLiteral("239.254.50.123");
        QString MulticastPort = QStringLiteral("6111");
        QString DeviceModel = QStringLiteral("CMC-2");
        QString FirmwareVersion = QStringLiteral("2.4.1");
        bool IsDeviceAlive = true;
        bool IsDeviceStatusValid = true;
        double InputGainPercent = 0.0;
        ViewModels::EInputType InputType = ViewModels::EInputType::Line;
        bool ManualInputControlEnabled = false;
        ViewModels::EButtonMode ProgramButtonMode = ViewModels::EButtonMode::Intelligent;
        bool ProgramMutesTb = false;
        bool ProgramState = false;
        ViewModels::EButtonMode TalkbackButtonMode = ViewModels::EButtonMode::Intelligent;
        bool TalkbackMutesPgm = false;
        bool TalkbackState = false;
        bool FeedbackPotLimited = false;
        bool CuePotLimited = false;
        std::uint32_t MeterLevel = 0;
        // A null QDateTime until the test sets one.
        QDateTime LastStatusTime;
        std::uint32_t UnconfirmedFields = 0;
    };

    State Values;
    std::vector<Call> Calls;
    bool Fail = false;
    // Not owned: it must outlive the setter tasks that wait on it. The member hides the type of
    // the same name inside this class, hence the Testing:: qualifier.
    Testing::Gate* Gate = nullptr;
    // Setter tasks that have run to their end.
    int Finished = 0;

    // The view model's notification: "" for all properties.
    void Notify(const QString& name = QString()) {
        // Change Values before this call, so that a listener which reads a getter in its handler
        // sees the new state.
        m_propertyChanged.Raise(this, Platform::MakePropertyChangedArgs(name));
    }
    bool HasListeners() const { return m_propertyChanged.HasSubscribers(); }
    // The calls made since the last take.
    std::vector<Call> TakeCalls() { return std::exchange(Calls, {}); }
    int DetachCount() const { return m_detaches; }

    Platform::Event<Platform::PropertyChangedArgs>& PropertyChanged() override {
        return m_propertyChanged;
    }
    // Only the names take part, so panels with the same name but different ids are not told apart.
    int CompareTo(const IKelmPanelViewModel& other) const override {
        return Platform::Culture::Compare(Name(), other.Name());
    }

    QString Id() const override { return m_id; }
    QString Name() const override { return Values.Name; }
    QString DeviceInfo() const override { return Values.DeviceInfo; }
    QString HostName() const override { return Values.HostName; }
    QString UnicastIpAddress() const override { return Values.UnicastIpAddress; }
    QString UnicastPort() const override { return Values.UnicastPort; }
    QString MulticastIpAddress() const override { return Values.MulticastIpAddress; }
    QString MulticastPort() const override { return Values.MulticastPort; }
    QString DeviceModel() const override { return Values.DeviceModel; }
    QString FirmwareVersion() const override { return Values.FirmwareVersion; }
    bool IsDeviceAlive() const override { return Values.IsDeviceAlive; }
    bool IsDeviceStatusValid() const override { return Values.IsDeviceStatusValid; }
    double InputGainPercent() const override { return Values.InputGainPercent; }
    ViewModels::EInputType InputType() const override { return Values.InputType; }
    bool ManualInputControlEnabled() const override { return Values.ManualInputControlEnabled; }
    ViewModels::EButtonMode ProgramButtonMode() const override { return Values.ProgramButtonMode; }
    bool ProgramMutesTb() const override { return Values.ProgramMutesTb; }
    bool ProgramState() const override { return Values.ProgramState; }
    ViewModels::EButtonMode TalkbackButtonMode() const override {
        return Values.TalkbackButtonMode;
    }
    bool TalkbackMutesPgm() const override { return Values.TalkbackMutesPgm; }
    bool TalkbackState() const override { return Values.TalkbackState; }
    bool FeedbackPotLimited() const override { return Values.FeedbackPotLimited; }
    bool CuePotLimited() const override { return Values.CuePotLimited; }
    std::uint32_t MeterLevel() const override { return Values.MeterLevel; }
    QDateTime LastStatusTime() const override { return Values.LastStatusTime; }
    std::uint32_t UnconfirmedFields() const override { return Values.UnconfirmedFields; }

    // Like the other setters, this hands back Record's task without awaiting it. QCoro tasks start
    // eagerly, so the call is in Calls by the time the setter returns, even if nobody awaits the
    // result.
    QCoro::Task<> SetInputGainPercent(double percent) override {
        return Record("SetInputGainPercent", percent);
    }
    QCoro::Task<> SetInputType(ViewModels::EInputType type) override {
        return Record("SetInputType", static_cast<int>(type));
    }
    QCoro::Task<> SetManualInputControlEnabled(bool enable) override {
        return Record("SetManualInputControlEnabled", enable);
    }
    QCoro::Task<> SetProgramButtonMode(ViewModels::EButtonMode mode) override {
        return Record("SetProgramButtonMode", static_cast<int>(mode));
    }
    QCoro::Task<> SetProgramMutesTb(bool enable) override {
        return Record("SetProgramMutesTb", enable);
    }
    QCoro::Task<> SetProgramState(bool state) override { return Record("SetProgramState", state); }
    QCoro::Task<> SetTalkbackButtonMode(ViewModels::EButtonMode mode) override {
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
    // Works synchronously and ignores Gate and Fail, and it does not count towards Finished. The
    // counter is atomic but Calls has no lock, so this must not run while another thread uses
    // Calls.
    void DetachDevice() override {
        ++m_detaches;
        Calls.push_back({QStringLiteral("DetachDevice"), {}});
    }

private:
    // The value is taken by value so that the coroutine frame owns it. The name is only a pointer,
    // which suffices because the setters pass string literals.
    QCoro::Task<> Record(const char* name, QVariant value) {
        // Recorded before any wait, so a test can see the request while its task is still held at
        // the gate.
        Calls.push_back({QString::fromLatin1(name), value});
        // Sampled at the call, so the outcome is fixed before the wait: with Fail true now and
        // reset to false before the gate opens, this task still throws.
        const bool fail = Fail;
        // The pointer is read once. Clearing Gate later does not release a task that is already
        // waiting; only opening that gate does.
        if (Testing::Gate* gate = Gate) co_await gate->Wait();
        // Counted before the throw, so refused calls are included: two setters of which one fails
        // leave Finished at 2.
        ++Finished;
        // The task keeps the exception and rethrows it to whoever awaits it; the plain setter call
        // does not throw.
        if (fail) throw std::runtime_error("the unit refused");
    }

    QString m_id;
    // Kept apart from Calls, so TakeCalls does not reset it.
    std::atomic<int> m_detaches{0};
    Platform::Event<Platform::PropertyChangedArgs> m_propertyChanged;
};

}  // namespace KelmControl::Testing
