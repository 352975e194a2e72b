#include "OscServe.h"

#include "Common/Settings.h"
#include "CtlOutput.h"
#include "CtlRun.h"
#include "InterruptSignal.h"
#include "Services/EnglishReasons.h"
#include "Services/OscService.h"
#include "Services/OscSettings.h"

namespace KelmControl::Tools {

QCoro::Task<int> RunOscServe(const CtlOptions& options, Services::Engine& engine) {
    Services::OscSettings settings = Services::OscSettings::Read(*Common::Settings::Store());
    if (options.OscPort) settings.Port = *options.OscPort;
    if (options.OscAllowLan) settings.AllowLan = true;
    if (!options.OscAllowedClients.isEmpty()) settings.AllowedClients = options.OscAllowedClients;
    Services::OscService& service = engine.Osc();
    service.SetConfirmTimeout(
        std::chrono::milliseconds(static_cast<qint64>(options.TimeoutSeconds * 1000)));
    if (const auto problem = service.Start(settings)) {
        CtlOutput::Error(Services::EnglishText(*problem));
        co_return EXIT_NETWORK;
    }
    CtlOutput::Error(
        QStringLiteral("OSC on ") +
        (settings.AllowLan ? QStringLiteral("all interfaces") : QStringLiteral("127.0.0.1")) +
        QStringLiteral(" port ") + QString::number(service.Port()));
    co_await InterruptSignal::Wait();
    co_return EXIT_DONE;
}

}  // namespace KelmControl::Tools
