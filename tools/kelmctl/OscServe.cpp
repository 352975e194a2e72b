#include "OscServe.h"

#include "Common/Settings.h"
#include "CtlOutput.h"
#include "CtlRun.h"
#include "InterruptSignal.h"
#include "Services/EnglishReasons.h"
#include "Services/OscAdvertisement.h"
#include "Services/OscService.h"
#include "Services/OscSettings.h"

namespace KelmControl::Tools {

QCoro::Task<int> RunOscServe(const CtlOptions& options, Services::Engine& engine) {
    InterruptSignal::Catch();
    Services::OscSettings settings = Services::OscSettings::Read(*Common::Settings::Store());
    if (options.OscPort) settings.Port = *options.OscPort;
    if (options.OscAllowLan) settings.AllowLan = true;
    if (!options.OscAllowedClients.isEmpty()) {
        settings.AllowedClients = options.OscAllowedClients;
        settings.RefusedClients.clear();
    }
    // Outlives the service, whose stop withdraws it.
    Services::OscAdvertisement advertisement;
    // The engine's service, announced by DNS-SD while it listens on the LAN.
    Services::OscService& service = engine.Osc();
    service.SetAdvertiser([&](std::optional<quint16> port) {
        if (port) {
            advertisement.Announce(*port);
        } else {
            advertisement.Withdraw();
        }
    });
    service.SetConfirmTimeout(
        std::chrono::milliseconds(static_cast<qint64>(options.TimeoutSeconds * 1000)));
    // A port that cannot be had is tried again every second, as the window
    // does. Told while this command runs: the engine's service outlives it.
    QObject told;
    QObject::connect(&service, &Services::OscService::ConditionChanged, &told, [&] {
        if (service.IsRunning()) {
            CtlOutput::Note(QStringLiteral("OSC on ") +
                            (settings.AllowLan ? QStringLiteral("all interfaces")
                                               : QStringLiteral("127.0.0.1")) +
                            QStringLiteral(" port ") + QString::number(service.Port()));
        } else if (const auto& failure = service.ListenFailure()) {
            CtlOutput::Warn(Services::EnglishText(*failure) +
                            QStringLiteral("; trying again every second"));
        }
    });
    service.Start(settings);
    if (settings.AdmitsNobodyFromLan()) {
        CtlOutput::Warn(
            QStringLiteral("OSC accepts no other computer: the allowed clients hold no address") +
            (settings.RefusedClients.isEmpty()
                 ? QString()
                 : QStringLiteral(" (not addresses: ") + settings.RefusedClients.join(u", ") +
                       QStringLiteral("; host names are not accepted)")));
    }
    const int signal = co_await InterruptSignal::Wait();
    // The buttons the clients hold are let go of before the process ends.
    co_await service.ReleasePressesAndStop();
    co_return EXIT_SIGNAL_BASE + signal;
}

}  // namespace KelmControl::Tools
