#include <dbus/dbus.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstdio>
#include <exception>
#include <string_view>

#include "App.h"
#include "Common/Settings.h"
#include "Platform/DnssdBackendChoice.h"
#include "Platform/PackageIdentity.h"
#include "Translations.h"
#include "UiProbe.h"

namespace KelmControl {

// The process entry point.
class Program {
public:
    // Settings-store key of the DNS-SD back end.
    static inline const QString KEY_DNSSD_BACKEND = QStringLiteral("dnssdBackend");

    // Answers --help and --version itself (they end the process); otherwise
    // runs the application on the QApplication.
    static int Main(QCoreApplication& application) {
        QCommandLineParser parser;
        parser.setApplicationDescription(QStringLiteral(
            "Finds Kelm commentary and talkback units on the local network and controls them."));
        parser.addHelpOption();
        parser.addVersionOption();
        const QCommandLineOption backendOption(
            QStringLiteral("dnssd-backend"),
            QStringLiteral(
                "DNS-SD stack to find units with: auto (the system's avahi-daemon when it "
                "answers, else the embedded one), daemon or embedded. Overrides the "
                "\"dnssdBackend\" setting."),
            QStringLiteral("backend"));
        parser.addOption(backendOption);
        parser.process(application);

        if (parser.isSet(backendOption)) {
            const auto backend = Platform::ParseDnssdBackend(parser.value(backendOption));
            if (!backend) {
                std::fprintf(
                    stderr,
                    "kelmcontrol: unknown DNS-SD back end \"%s\" (use auto, daemon or embedded)\n",
                    qPrintable(parser.value(backendOption)));
                return 2;
            }
            Platform::SetDnssdBackend(*backend);
        } else if (const auto stored = Common::Settings::Store()->Get(KEY_DNSSD_BACKEND)) {
            // A setting that names no back end leaves the default.
            if (const auto backend = Platform::ParseDnssdBackend(stored->toString())) {
                Platform::SetDnssdBackend(*backend);
            }
        }

        const QString probe = qEnvironmentVariable(UiProbe::ENVIRONMENT_VARIABLE);
        if (!probe.isEmpty()) new UiProbe(probe, &application);
        return App::Start(InitializeCallback(), parser.positionalArguments().join(u' '));
    }

private:
    static const std::function<std::unique_ptr<App>()>& InitializeCallback() {
        static const std::function<std::unique_ptr<App>()> callback = [] {
            return std::make_unique<App>();
        };
        return callback;
    }
};

}  // namespace KelmControl

namespace {

// Help and version are text: they need no display.
bool AsksForTextOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-?" || arg == "-v" ||
            arg == "--version") {
            return true;
        }
    }
    return false;
}

void SetIdentity() {
    using KelmControl::Platform::PackageIdentity;
    const auto version = PackageIdentity::Version();
    QCoreApplication::setApplicationName(QStringLiteral("kelmcontrol"));
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4")
                                                .arg(version.Major)
                                                .arg(version.Minor)
                                                .arg(version.Build)
                                                .arg(version.Revision));
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists: Avahi's and Qt's threads both talk D-Bus.
    dbus_threads_init_default();
    try {
        if (AsksForTextOnly(argc, argv)) {
            QCoreApplication application(argc, argv);
            SetIdentity();
            return KelmControl::Program::Main(application);
        }
        QApplication application(argc, argv);
        SetIdentity();
        KelmControl::Translations::Install();
        QGuiApplication::setApplicationDisplayName(
            KelmControl::Platform::PackageIdentity::DisplayName());
        QGuiApplication::setDesktopFileName(QStringLiteral("kelmcontrol"));
        QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/kelmcontrol.png")));
        return KelmControl::Program::Main(application);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kelmcontrol: %s\n", error.what());
        return 1;
    }
}
