#include <dbus/dbus.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstdio>
#include <exception>
#include <optional>
#include <variant>

#include "App/App.h"
#include "App/AppQuitSignals.h"
#include "App/DisplayCheck.h"
#include "App/UiProbe.h"
#include "App/Window.h"
#include "App/CompositionRoot.h"
#include "Common/Settings.h"
#include "Common/Translations.h"
#include "Platform/DisplayText.h"
#include "Platform/DnssdBackendChoice.h"
#include "Platform/PackageIdentity.h"
#include "Platform/SettingsStore.h"
#include "View/AccessibleParts.h"

namespace KelmControl {

// What the command line asks for, once it has been checked.
struct CommandLine {
    std::optional<Platform::DnssdBackend> Backend;
    // Interfaces to use for this run instead of the setting; empty: the setting.
    QStringList Interfaces;
    // The HTTP API on this port for this run.
    std::optional<int> HttpPort;
    QString Arguments;
    // Qt's -platform and -display, for the display check before the GUI.
    QString Platform;
    QString Display;
};

// The process entry point.
class Program {
public:
    // Settings-store key of the DNS-SD back end.
    static inline const QString KEY_DNSSD_BACKEND = QStringLiteral("dnssdBackend");

    // The exit code of a refused command line.
    static constexpr int EXIT_USAGE = 2;

    // Needs a QCoreApplication only, so that it runs before the GUI exists:
    // help, version and every usage error are answered without a display.
    // Gives the exit code when the process should end at once.
    static std::variant<CommandLine, int> ParseCommandLine(const QStringList& arguments) {
        QCommandLineParser parser;
        parser.setApplicationDescription(QCoreApplication::translate(
            "Program",
            "Finds Kelm commentary and talkback units on the local network and controls them."));
        // Qt's own options are written with one dash ("-platform offscreen").
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        const QCommandLineOption helpOption = parser.addHelpOption();
        const QCommandLineOption versionOption = parser.addVersionOption();
        const QCommandLineOption backendOption(
            QStringLiteral("dnssd-backend"),
            QCoreApplication::translate(
                "Program",
                "DNS-SD stack to find units with: auto (the system's avahi-daemon when it "
                "answers, else the embedded one), daemon or embedded. Overrides the "
                "\"dnssdBackend\" setting."),
            QStringLiteral("backend"));
        parser.addOption(backendOption);
        const QCommandLineOption interfaceOption(
            QStringLiteral("interface"),
            QCoreApplication::translate(
                "Program",
                "Network interface to find and hear units on (repeat for several), for this run "
                "instead of the \"multicastInterfaces\" setting."),
            QStringLiteral("name"));
        parser.addOption(interfaceOption);
        const QCommandLineOption httpPortOption(
            QStringLiteral("http-port"),
            QCoreApplication::translate(
                "Program", "Serve the HTTP and WebSocket API on this port for this run."),
            QStringLiteral("port"));
        parser.addOption(httpPortOption);
        AddQtGuiOptions(parser);

        if (!parser.parse(arguments)) return Refuse(parser.errorText());
        if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
            std::fputs(qPrintable(parser.helpText()), stdout);
            return 0;
        }
        if (parser.isSet(versionOption)) {
            std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                        qPrintable(QCoreApplication::applicationVersion()));
            return 0;
        }

        CommandLine result;
        if (parser.isSet(backendOption)) {
            result.Backend = Platform::ParseDnssdBackend(parser.value(backendOption));
            if (!result.Backend) {
                return Refuse(
                    QCoreApplication::translate(
                        "Program", "unknown DNS-SD back end \"%1\" (use auto, daemon or embedded)")
                        .arg(Platform::VisibleText(parser.value(backendOption))));
            }
        }
        for (const QString& name : parser.values(interfaceOption)) {
            if (!Common::Settings::IsInterfaceName(name)) {
                return Refuse(
                    QCoreApplication::translate("Program", "\"%1\" is no network interface name")
                        .arg(Platform::VisibleText(name)));
            }
            if (!result.Interfaces.contains(name)) result.Interfaces << name;
        }
        if (parser.isSet(httpPortOption)) {
            bool ok = false;
            const int port = parser.value(httpPortOption).toInt(&ok);
            if (!ok || port < 1 || port > 65535) {
                return Refuse(QCoreApplication::translate(
                                  "Program", "bad --http-port \"%1\" (use 1 to 65535)")
                                  .arg(Platform::VisibleText(parser.value(httpPortOption))));
            }
            result.HttpPort = port;
        }
        result.Arguments = parser.positionalArguments().join(u' ');
        result.Platform = parser.value(QStringLiteral("platform"));
        result.Display = parser.value(QStringLiteral("display"));
        return result;
    }

    // Runs the application on the QApplication with a checked command line.
    static int Main(QApplication& application, const CommandLine& commandLine) {
        if (commandLine.Backend) {
            Platform::SetDnssdBackend(*commandLine.Backend);
        } else if (const auto stored = Common::Settings::Store()->Get(KEY_DNSSD_BACKEND)) {
            // A setting that names no back end leaves the default.
            if (const auto backend = Platform::ParseDnssdBackend(stored->toString())) {
                Platform::SetDnssdBackend(*backend);
            }
        }

        const QString probe = qEnvironmentVariable(UiProbe::ENVIRONMENT_VARIABLE);
        if (!probe.isEmpty()) new UiProbe(probe, &application);
        if (!commandLine.Interfaces.isEmpty())
            CompositionRoot::UseInterfaces(commandLine.Interfaces);
        if (commandLine.HttpPort) CompositionRoot::UseHttpPort(*commandLine.HttpPort);
        // SIGTERM and SIGINT end the run as closing the window does.
        AppQuitSignals quitSignals;
        int result = 0;
        try {
            result = App::Start(InitializeCallback(), commandLine.Arguments);
        } catch (...) {
            CompositionRoot::Shutdown();
            throw;
        }
        // The window and its page are gone: stop and destroy the services
        // while Qt and the static texts they use still exist.
        CompositionRoot::Shutdown();
        return result;
    }

private:
    static int Refuse(const QString& reason) {
        const QString name = QCoreApplication::applicationName();
        const QString text =
            name + QStringLiteral(": ") + reason + u'\n' +
            QCoreApplication::translate("Program", "Try \"%1 --help\".").arg(name) + u'\n';
        std::fputs(text.toLocal8Bit().constData(), stderr);
        return EXIT_USAGE;
    }

    // QApplication takes these from the command line itself; the check before
    // it lets them through unseen.
    static void AddQtGuiOptions(QCommandLineParser& parser) {
        static const char* const valued[] = {"platform",
                                             "platformpluginpath",
                                             "platformtheme",
                                             "plugin",
                                             "qwindowgeometry",
                                             "geometry",
                                             "qwindowtitle",
                                             "title",
                                             "qwindowicon",
                                             "icon",
                                             "session",
                                             "display",
                                             "style",
                                             "stylesheet",
                                             "name",
                                             "qmljsdebugger"};
        static const char* const flags[] = {"reverse", "widgetcount", "nograb",
                                            "dograb",  "sync",        "testability"};
        for (const char* name : valued) {
            QCommandLineOption option(QString::fromLatin1(name), QString(),
                                      QStringLiteral("value"));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
        for (const char* name : flags) {
            QCommandLineOption option(QString::fromLatin1(name));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(option);
        }
    }

    static const std::function<std::unique_ptr<App>()>& InitializeCallback() {
        static const std::function<std::unique_ptr<App>()> callback = [] {
            return std::make_unique<App>([] { return CompositionRoot::CreateMainPage(); });
        };
        return callback;
    }
};

}  // namespace KelmControl

namespace {

constexpr int EXIT_NO_DISPLAY = 1;

void SetIdentity() {
    using KelmControl::Platform::PackageIdentity;
    const auto version = PackageIdentity::Version();
    QCoreApplication::setApplicationName(QStringLiteral("kelmcontrol"));
    QCoreApplication::setApplicationVersion(
        QStringLiteral("%1.%2.%3.%4")
            .arg(QString::number(version.Major), QString::number(version.Minor),
                 QString::number(version.Build), QString::number(version.Revision)));
}

// Checked with a core application only: the GUI, and with it the display,
// is not touched before the command line is known to be good and a display
// is there. The check's connection to it is left in `display`.
std::variant<KelmControl::CommandLine, int> CheckCommandLine(
    int argc, char** argv, std::optional<KelmControl::DisplayCheck>& display) {
    int coreArgc = argc;
    QCoreApplication core(coreArgc, argv);
    SetIdentity();
    // The help in the window's language; the settings are only read here.
    KelmControl::Translations::Install(KelmControl::Platform::QSettingsStore());
    auto checked = KelmControl::Program::ParseCommandLine(QCoreApplication::arguments());
    if (const auto* commandLine = std::get_if<KelmControl::CommandLine>(&checked)) {
        // Without a display Qt would abort in its platform plug-in.
        display.emplace(KelmControl::DisplayCheck::FromEnvironment(commandLine->Platform,
                                                                   commandLine->Display));
        if (!display->Problem().isEmpty()) {
            std::fputs((display->Problem() + u'\n').toLocal8Bit().constData(), stderr);
            return EXIT_NO_DISPLAY;
        }
    }
    return checked;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists: Avahi's and Qt's threads both talk D-Bus.
    dbus_threads_init_default();
    try {
        std::optional<KelmControl::DisplayCheck> display;
        const auto checked = CheckCommandLine(argc, argv, display);
        if (const int* exitCode = std::get_if<int>(&checked)) return *exitCode;

        QApplication application(argc, argv);
        // Qt has its own connection now; a bare X server no longer resets.
        display.reset();
        SetIdentity();
        KelmControl::Translations::Install();
        // Before any widget is read: the lists are named after what they set.
        KelmControl::View::AccessibleParts::Install();
        QGuiApplication::setApplicationDisplayName(
            KelmControl::Platform::PackageIdentity::DisplayName());
        QGuiApplication::setDesktopFileName(QStringLiteral("kelmcontrol"));
        QGuiApplication::setWindowIcon(
            KelmControl::Window::IconFromPng(QStringLiteral(":/kelmcontrol.png")));
        return KelmControl::Program::Main(application, std::get<KelmControl::CommandLine>(checked));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelmcontrol: %s\n", error.what());
        return 1;
    }
}
