#include <dbus/dbus.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <exception>

#include "Common/Settings.h"
#include "Common/Translations.h"
#include "CtlInstance.h"
#include "CtlLog.h"
#include "CtlOptions.h"
#include "CtlOutput.h"
#include "CtlRun.h"
#include "CtlToken.h"
#include "Platform/DnssdBackendChoice.h"
#include "Platform/PackageIdentity.h"
#include "Platform/SettingsStore.h"
#include "Services/ApiRuntimeFile.h"
#include "Services/Engine.h"
#include "Services/ShowLogFiles.h"
#include "Services/ShowLogRecorder.h"

using namespace KelmControl;

namespace {

// The engine as the window builds it, on the operator's multicast settings
// and on the command line's interfaces instead of the setting when any are given.
Services::EngineSettings SettingsFor(const Tools::CtlOptions& options) {
    const QStringList interfaces = options.Interfaces.isEmpty()
                                       ? Common::Settings::MulticastInterfaces()
                                       : options.Interfaces;
    return {[interfaces] {
                return Model::MulticastSettings{Common::Settings::MulticastIp(),
                                                Common::Settings::MulticastPort(), interfaces};
            },
            interfaces};
}

QCoro::Task<int> Run(const Tools::CtlOptions& options) {
    Services::Engine engine(SettingsFor(options));
    // Every change the tool sends goes into the machine's show log.
    Services::ShowLogRecorder showLog{Services::ShowLog(Services::ShowLogFiles::DefaultFolder())};
    showLog.Follow(engine.OnChange());
    const int exit = co_await Tools::RunCtlCommand(options, engine);
    co_await engine.Stop();
    co_return exit;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists: Avahi's client talks D-Bus from its own thread.
    dbus_threads_init_default();
    try {
        QCoreApplication application(argc, argv);
        // The application's name: the tool shares its settings and presets.
        QCoreApplication::setApplicationName(QStringLiteral("kelmcontrol"));
        // The version the package carries.
        QCoreApplication::setApplicationVersion(Platform::PackageIdentity::VersionText());
        const QStringList arguments = application.arguments().mid(1);
        const auto parsed = Tools::ParseCtlOptions(arguments);
        if (const auto* problem = std::get_if<QString>(&parsed)) {
            Tools::CtlOutput::Configure(Tools::AsksForJson(arguments), false);
            return Tools::CtlOutput::Fail(Tools::EXIT_BAD_ARGUMENTS, *problem);
        }
        const auto& options = std::get<Tools::CtlOptions>(parsed);
        Tools::CtlOutput::Configure(options.Json, options.Verbose);
        if (options.Command == Tools::CtlOptions::ECommand::Help) {
            // The help in the window's language; messages stay English for scripts.
            Translations::Install(Platform::QSettingsStore());
            Tools::CtlOutput::Out(Tools::CtlHelp());
            return Tools::EXIT_DONE;
        }
        if (options.Command == Tools::CtlOptions::ECommand::Version) {
            Tools::CtlOutput::Out(QStringLiteral("kelmctl ") +
                                  QCoreApplication::applicationVersion() + u'\n');
            return Tools::EXIT_DONE;
        }
        if (options.Command == Tools::CtlOptions::ECommand::Log) {
            return QCoro::waitFor(
                Tools::RunCtlLog(options, Services::ShowLogFiles::DefaultFolder()));
        }
        if (options.Command == Tools::CtlOptions::ECommand::Token) {
            return Tools::RunCtlToken(options, *Common::Settings::Store());
        }
        if (Tools::UsesInstance(options)) {
            // A KelmControl that serves the API on this machine: its engine, no second one.
            const auto exit = QCoro::waitFor(
                Tools::RunThroughInstance(options, Services::ApiRuntimeFile::DefaultPath()));
            if (exit) return *exit;
        }
        if (options.DnssdBackend) Platform::SetDnssdBackend(*options.DnssdBackend);
        return QCoro::waitFor(Run(options));
    } catch (const std::exception& error) {
        return Tools::CtlOutput::Fail(Tools::EXIT_NETWORK, QString::fromUtf8(error.what()));
    }
}
