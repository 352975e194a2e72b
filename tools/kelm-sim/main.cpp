// kelm-sim: simulated Kelm units for tests and for trying the application
// without hardware. See --help.

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>
#include <vector>

#include "JsonPacketLog.h"
#include "Platform/DnssdBackendChoice.h"
#include "SimCommand.h"
#include "SimOptions.h"
#include "SimUnit.h"

using namespace KelmControl;
using namespace KelmControl::Tools;

namespace {

void Reply(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

// Runs one control line against the units.
void Execute(const QString& line, const std::vector<std::unique_ptr<SimUnit>>& units) {
    const auto parsed = ParseSimCommand(line);
    if (const auto* error = std::get_if<QString>(&parsed)) {
        Reply(QStringLiteral("error: ") + *error);
        return;
    }
    const SimCommand& command = std::get<SimCommand>(parsed);
    if (command.Kind == SimCommand::EKind::Quit) {
        Reply(QStringLiteral("ok"));
        QCoreApplication::quit();
        return;
    }
    SimUnit* unit = nullptr;
    for (const auto& candidate : units) {
        if (candidate->Name() == command.Unit) unit = candidate.get();
    }
    if (!unit) {
        Reply(QStringLiteral("error: no unit named ") + command.Unit);
        return;
    }
    switch (command.Kind) {
        case SimCommand::EKind::Silence:
            unit->SetSilent(true);
            break;
        case SimCommand::EKind::Resume:
            unit->SetSilent(false);
            break;
        case SimCommand::EKind::Withdraw:
            unit->Withdraw();
            break;
        case SimCommand::EKind::Publish:
            unit->Publish();
            break;
        case SimCommand::EKind::Set:
            unit->Change(command.Setting, command.Value);
            break;
        case SimCommand::EKind::IgnoreControl:
            unit->IgnoreControls(command.Value);
            break;
        case SimCommand::EKind::RefuseControl:
            unit->SetRefusingControls(command.Value != 0);
            break;
        case SimCommand::EKind::Meter:
            if (command.Value == SimCommand::METER_MOVING) {
                unit->HoldMeter(std::nullopt);
            } else {
                unit->HoldMeter(command.Value);
            }
            break;
        case SimCommand::EKind::Quit:
            break;
    }
    Reply(QStringLiteral("ok"));
}

// Splits standard input into lines; end of input quits, so that the units
// go away with the program that started them.
class ControlInput {
public:
    explicit ControlInput(std::function<void(const QString&)> onLine)
        : m_notifier(STDIN_FILENO, QSocketNotifier::Read), m_onLine(std::move(onLine)) {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { OnReadable(); });
    }

private:
    void OnReadable() {
        char chunk[1024];
        // The notifier fires when data or the end of input is waiting, so this read does not
        // block; it may return half a line or several.
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // Zero is the end of input and a negative value a read error. The notifier is turned off
        // because a descriptor at its end stays readable and would fire again and again until the
        // event loop stops.
        if (n <= 0) {
            m_notifier.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        m_pending.append(chunk, n);
        qsizetype newline;
        // A chunk ending in "qu" waits in m_pending until "it" and a newline arrive. Decoding
        // whole lines also keeps a UTF-8 character intact when it is split between two reads.
        while ((newline = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(newline)).trimmed();
            m_pending.remove(0, newline + 1);
            if (!line.isEmpty()) m_onLine(line);
        }
    }

    QSocketNotifier m_notifier;
    std::function<void(const QString&)> m_onLine;
    QByteArray m_pending;
};

}  // namespace

// Builds everything first and then hands control to the event loop, which drives the sockets,
// timers and control input. The exit status is 0 after help or a normal quit, 1 when a unit cannot
// start and 2 when the arguments are refused.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const auto parsed = ParseSimOptions(arguments);
    if (const auto* error = std::get_if<QString>(&parsed)) {
        std::fprintf(stderr, "kelm-sim: %s\n", qPrintable(*error));
        return 2;
    }
    const SimOptions& options = std::get<SimOptions>(parsed);
    if (options.Help) {
        std::fputs(qPrintable(SimOptionsHelp()), stdout);
        return 0;
    }

    // Set before the units start, since Start makes a DnssdPublisher without passing it a backend,
    // while SimResponder is handed its backend directly.
    Platform::SetDnssdBackend(options.DnssdBackend);
    // The order of these declarations matters: locals are destroyed in reverse, so the control
    // input goes first, then the units, then the responder they point to and the log their signals
    // write to.
    JsonPacketLog log;
    std::unique_ptr<SimResponder> responder;
    if (options.OneResponder) responder = std::make_unique<SimResponder>(options.DnssdBackend);
    std::vector<std::unique_ptr<SimUnit>> units;
    for (const SimUnitConfig& config : options.Units) {
        auto unit = std::make_unique<SimUnit>(config);
        QObject::connect(
            unit.get(), &SimUnit::DatagramReceived,
            [&log](const QString& name, const QHostAddress& sender, quint16 port,
                   const QByteArray& datagram) { log.Write(name, sender, port, datagram); });
        QString error;
        // One unit that cannot bind ends the whole program; the units already started are
        // destroyed on return.
        if (!unit->Start(error, responder.get())) {
            std::fprintf(stderr, "kelm-sim: unit %s on %s: %s\n", qPrintable(config.Name),
                         qPrintable(config.Address.toString()), qPrintable(error));
            return 1;
        }
        units.push_back(std::move(unit));
    }

    std::unique_ptr<ControlInput> input;
    if (options.ReadControlInput) {
        input =
            std::make_unique<ControlInput>([&units](const QString& line) { Execute(line, units); });
    }
    return app.exec();
}
