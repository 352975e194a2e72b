#pragma once

#include <QCoroTask>
#include <chrono>
#include <memory>

#include "Model/IKelmDevice.h"
#include "Model/SettingsChange.h"

namespace KelmControl::Services {

enum class EApplyResult {
    Confirmed,     // a status shows every field of the change
    NotConfirmed,  // sent, but no status showed it in time
    NotAnswering,  // no status at all: nothing was sent
    SendFailed,    // the connection could not send
};

QString ApplyResultText(EApplyResult result);

// Whether the status shows every field the change sets.
bool StatusShows(const Model::IKelmStatus& status, const Model::SettingsChange& change);

// Sends the change as one control packet once the unit has reported its state
// (before that the outgoing word is not the unit's, and sending it would reset
// the other settings), then waits until a status shows it, sending it again
// once a second up to three times. Runs on the UI thread.
QCoro::Task<EApplyResult> ApplyAndConfirm(std::shared_ptr<Model::IKelmDevice> device,
                                          Model::SettingsChange change,
                                          std::chrono::milliseconds timeout);

// Waits until the unit has reported a valid status; false after `timeout`.
QCoro::Task<bool> WaitForStatus(std::shared_ptr<Model::IKelmDevice> device,
                                std::chrono::milliseconds timeout);

}  // namespace KelmControl::Services
