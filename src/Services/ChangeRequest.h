#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <memory>

#include "Model/EChangeResult.h"
#include "Model/SettingsChange.h"
#include "Services/ChangeEntry.h"
#include "Services/UnitLease.h"

namespace KelmControl::Services {

// A change from a front end that may have just opened the unit: waits up to
// `statusTimeout` for its first status (before it the unit's word is not
// known and nothing may be sent: NotAnswering), then asks the connection on
// behalf of `source`. The connection confirms and resends; nothing here
// asks again. UI thread.
QCoro::Task<Model::EChangeResult> RequestWhenAnswering(std::shared_ptr<UnitLease> lease,
                                                       Model::SettingsChange change,
                                                       ChangeSource source,
                                                       std::chrono::milliseconds statusTimeout);

// The result in English, as kelmctl and OSC give it: "applied", "not
// confirmed", "not answering", "refused".
QString ChangeResultText(Model::EChangeResult result);

}  // namespace KelmControl::Services
