#include "Services/ChangeRequest.h"

#include "Services/StatusWait.h"

namespace KelmControl::Services {

QCoro::Task<Model::EChangeResult> RequestWhenAnswering(std::shared_ptr<UnitLease> lease,
                                                       Model::SettingsChange change,
                                                       ChangeSource source,
                                                       std::chrono::milliseconds statusTimeout) {
    // Not answering yet: the request below says so and sends nothing.
    co_await WaitForStatus(lease, statusTimeout);
    co_return co_await lease->Request(std::move(change), std::move(source));
}

QString ChangeResultText(Model::EChangeResult result) {
    switch (result) {
        case Model::EChangeResult::Confirmed:
            return QStringLiteral("applied");
        case Model::EChangeResult::NotConfirmed:
            return QStringLiteral("not confirmed");
        case Model::EChangeResult::NotAnswering:
            return QStringLiteral("not answering");
        case Model::EChangeResult::Refused:
            break;
    }
    return QStringLiteral("refused");
}

}  // namespace KelmControl::Services
