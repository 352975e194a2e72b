#include "CtlInstance.h"

#include "ApiAnswers.h"
#include "ApiClient.h"
#include "CtlOutput.h"
#include "CtlRemote.h"
#include "Services/ApiRuntimeFile.h"

namespace KelmControl::Tools {

namespace {

using ECommand = CtlOptions::ECommand;
using Services::ApiRuntimeFile;

}  // namespace

bool UsesInstance(const CtlOptions& options) {
    if (options.Standalone || !options.Addresses.isEmpty() || !options.Interfaces.isEmpty() ||
        options.DnssdBackend) {
        return false;
    }
    switch (options.Command) {
        case ECommand::List:
        case ECommand::Show:
        case ECommand::Set:
        case ECommand::Press:
        case ECommand::Release:
        case ECommand::Watch:
        case ECommand::PresetSave:
            return true;
        case ECommand::PresetApply:
            // The instance applies stored presets by name only.
            return options.PresetFile.isEmpty();
        default:
            break;
    }
    return false;
}

QCoro::Task<std::optional<int>> RunThroughInstance(const CtlOptions& options, QString path) {
    const auto read = ApiRuntimeFile::Read(path);
    if (const auto* refusal = std::get_if<ApiRuntimeFile::Refusal>(&read)) {
        if (refusal->Kind == ApiRuntimeFile::Refusal::EKind::Absent) {
            CtlOutput::Note(QStringLiteral("standalone: ") + refusal->Reason);
        } else {
            CtlOutput::Note(QStringLiteral("standalone: %1 is not used: %2").arg(path, refusal->Reason));
        }
        co_return std::nullopt;
    }
    const ApiRuntimeFile instance = std::get<ApiRuntimeFile>(read);
    ApiClient api(instance);
    // A process that took the pid or the port since answers no request with this token.
    const ApiAnswer probe = co_await api.Get("/api/v1/presets");
    if (probe.Status != 200) {
        CtlOutput::Note(QStringLiteral("standalone: the KelmControl of %1 is not used: %2")
                            .arg(path, ApiAnswers::Problem(probe)));
        co_return std::nullopt;
    }
    CtlOutput::Note(QStringLiteral("through the running KelmControl (process %1, port %2)")
                        .arg(QString::number(instance.Pid), QString::number(instance.Port)));
    co_return co_await RunRemoteCommand(options, api);
}

}  // namespace KelmControl::Tools
