/*
 * Sends a settings change to a device and polls the device's status until it shows that change.
 * ApplyAndConfirm waits for a valid status, sends, then compares with StatusShows about every 20
 * ms and resends while no match appears. One timer, started at the beginning, covers both the wait
 * and the confirmation.
 */
#include "Services/ChangeConfirmation.h"

#include <QElapsedTimer>

#include "Platform/Clock.h"

namespace KelmControl::Services {

namespace {

constexpr std::chrono::milliseconds POLL_INTERVAL{20};
constexpr std::chrono::milliseconds RESEND_INTERVAL{1000};
// Counts only the repeats, so a change goes out at most four times.
constexpr int MAX_RESENDS = 3;

// An unset optional means the change leaves this setting alone, so whatever the device reports
// matches.
template <typename T>
bool Shows(const std::optional<T>& wanted, T actual) {
    return !wanted || *wanted == actual;
}

// Turns an exception from ApplyChange into false. Both references must stay valid while the
// coroutine is suspended; ApplyAndConfirm holds the objects in its own frame.
QCoro::Task<bool> Send(const std::shared_ptr<Model::IKelmDevice>& device,
                       const Model::SettingsChange& change) {
    try {
        co_await device->ApplyChange(change);
    } catch (...) {
        co_return false;
    }
    co_return true;
}

}  // namespace

QString ApplyResultText(EApplyResult result) {
    switch (result) {
        case EApplyResult::Confirmed:
            return QStringLiteral("applied");
        case EApplyResult::NotConfirmed:
            return QStringLiteral("not confirmed");
        case EApplyResult::NotAnswering:
            return QStringLiteral("not answering");
        case EApplyResult::SendFailed:
            return QStringLiteral("send failed");
    }
    return {};
}

// An invalid status never matches, not even for a change that sets nothing.
bool StatusShows(const Model::IKelmStatus& s, const Model::SettingsChange& c) {
    return s.IsValid() && Shows(c.InputGain, s.InputGain()) && Shows(c.InputType, s.InputType()) &&
           Shows(c.ManualInputControlEnabled, s.ManualInputControlEnabled()) &&
           Shows(c.ProgramButtonMode, s.ProgramButtonMode()) &&
           Shows(c.ProgramMutesTb, s.ProgramMutesTb()) && Shows(c.ProgramState, s.ProgramState()) &&
           Shows(c.TalkbackButtonMode, s.TalkbackButtonMode()) &&
           Shows(c.TalkbackMutesPgm, s.TalkbackMutesPgm()) &&
           Shows(c.TalkbackState, s.TalkbackState()) &&
           Shows(c.FeedbackPotLimited, s.FeedbackPotLimited()) &&
           Shows(c.CuePotLimited, s.CuePotLimited());
}

QCoro::Task<bool> WaitForStatus(std::shared_ptr<Model::IKelmDevice> device,
                                std::chrono::milliseconds timeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    // Validity is checked before the deadline, so a zero timeout still succeeds when a valid
    // status is already there.
    while (!device->Status().IsValid()) {
        if (elapsed.elapsed() >= timeout.count()) co_return false;
        co_await Platform::Clock::Delay(POLL_INTERVAL);
    }
    co_return true;
}

// Takes device and change by value because a suspended coroutine can outlive the caller's
// arguments.
QCoro::Task<EApplyResult> ApplyAndConfirm(std::shared_ptr<Model::IKelmDevice> device,
                                          Model::SettingsChange change,
                                          std::chrono::milliseconds timeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    if (!co_await WaitForStatus(device, timeout)) co_return EApplyResult::NotAnswering;
    if (!co_await Send(device, change)) co_return EApplyResult::SendFailed;
    qint64 lastSend = elapsed.elapsed();
    int resends = 0;
    while (!StatusShows(device->Status(), change)) {
        const qint64 now = elapsed.elapsed();
        if (now >= timeout.count()) co_return EApplyResult::NotConfirmed;
        // With a 5000 ms timeout and an instant first send, the resends fall at about 1000, 2000
        // and 3000 ms; after that it only polls until the timeout.
        if (resends < MAX_RESENDS && now - lastSend >= RESEND_INTERVAL.count()) {
            ++resends;
            lastSend = now;
            if (!co_await Send(device, change)) co_return EApplyResult::SendFailed;
        }
        co_await Platform::Clock::Delay(POLL_INTERVAL);
    }
    co_return EApplyResult::Confirmed;
}

}  // namespace KelmControl::Services
