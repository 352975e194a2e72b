#include "CtlApiServe.h"

#include "Common/Settings.h"
#include "CtlOutput.h"
#include "CtlRun.h"
#include "Services/ShowLogFiles.h"

namespace KelmControl::Tools {

ApiServing StartApiServe(const CtlOptions& options, Services::Engine& engine) {
    Services::HttpSettings settings = Services::HttpSettings::Read(*Common::Settings::Store());
    if (options.HttpPort) {
        settings.Enabled = true;
        settings.Port = *options.HttpPort;
    }
    if (!settings.Enabled) return {};
    // A store of its own each time: tokens added by another kelmctl count at once.
    auto tokens = [] { return Services::ApiTokens::Read(Platform::QSettingsStore()); };
    auto service = std::make_unique<Services::ApiService>(
        engine, tokens, Services::ShowLogFiles::DefaultFolder());
    // Other kelmctl calls on this machine go through this engine.
    service->PublishRuntimeFile(Services::ApiRuntimeFile::DefaultPath());
    service->SetConfirmTimeout(
        std::chrono::milliseconds(static_cast<qint64>(options.TimeoutSeconds * 1000)));
    if (!service->Start(settings)) {
        return {nullptr, CtlOutput::Fail(EXIT_NETWORK, service->ListenFailure())};
    }
    CtlOutput::Note(QStringLiteral("HTTP API on %1 port %2")
                         .arg(settings.AllowLan ? QStringLiteral("all interfaces")
                                                : QStringLiteral("127.0.0.1"),
                              QString::number(service->Port())));
    return {std::move(service), 0};
}

}  // namespace KelmControl::Tools
