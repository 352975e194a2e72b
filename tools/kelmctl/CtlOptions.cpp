#include "CtlOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <cmath>

#include "Common/ManualUnits.h"
#include "Common/Settings.h"
#include "CtlLog.h"
#include "CtlToken.h"
#include "Platform/DnssdBackendChoice.h"
#include "Services/EnglishReasons.h"
#include "Services/PresetStore.h"
#include "Services/UnitFields.h"

namespace KelmControl::Tools {

namespace {

using ECommand = CtlOptions::ECommand;

const QString COMMANDS =
    QStringLiteral("list, show, set, press, release, watch, serve, preset, log, token");

const QString PRESET_USAGE = QStringLiteral(
    "preset save NAME|--file PATH UNIT | preset apply NAME|--file PATH UNIT... | preset list");

// Reads a length of time in seconds, fractions included: "0.5" gives 0.5, while "3s" and "-1" give
// no value.
std::optional<double> Seconds(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value > 86400) return std::nullopt;
    return value;
}

QString Need(const QString& what, const QString& usage) {
    return what + QStringLiteral(" (usage: kelmctl ") + usage + QStringLiteral(")");
}

}  // namespace

// The help in the operator's language; commands, options, fields and their
// values are the words the tool reads and stay as they are.
QString CtlHelp() {
    // A description beside its syntax, continued lines under it.
    const auto row = [](const QString& syntax, const QString& description, qsizetype column) {
        QString text = QStringLiteral("  ") + syntax;
        if (description.isEmpty()) return text + u'\n';
        const QString indent(column, u' ');
        text = text.size() < column ? text.leftJustified(column) : text + u'\n' + indent;
        return text + QString(description).replace(u'\n', u'\n' + indent) + u'\n';
    };
    constexpr qsizetype COMMANDS_COLUMN = 40;
    constexpr qsizetype OPTIONS_COLUMN = 26;
    QString help =
        QCoreApplication::translate("kelmctl", "Usage: %1")
            .arg(QStringLiteral("kelmctl COMMAND [OPTIONS]")) +
        u'\n' + QCoreApplication::translate("kelmctl", "Controls Kelm units from scripts.") +
        QStringLiteral("\n\n") + QCoreApplication::translate("kelmctl", "Commands:") + u'\n';
    help +=
        row(QStringLiteral("list [--wait SECONDS] [--json]"),
            QCoreApplication::translate("kelmctl", "the compatible units found"), COMMANDS_COLUMN);
    help += row(QStringLiteral("show UNIT [--json]"),
                QCoreApplication::translate("kelmctl", "a unit's whole state"), COMMANDS_COLUMN);
    help +=
        row(QStringLiteral("set UNIT... FIELD=VALUE..."),
            QCoreApplication::translate("kelmctl", "change settings, wait for the unit to confirm"),
            COMMANDS_COLUMN);
    help += row(QStringLiteral("set --all FIELD=VALUE..."),
                QCoreApplication::translate("kelmctl", "the same for every unit found"),
                COMMANDS_COLUMN);
    help += row(QStringLiteral("press UNIT talkback|program [--hold SECONDS]"), {}, 0);
    help += row(QStringLiteral("release UNIT talkback|program"), {}, 0);
    help += row(QStringLiteral("watch [UNIT...] [--json]"),
                QCoreApplication::translate("kelmctl", "one line per change until interrupted"),
                COMMANDS_COLUMN);
    help += row(QStringLiteral("serve [--osc-port PORT] [--osc-allow-lan] [--osc-allow ADDRESS]"),
                QCoreApplication::translate("kelmctl", "the OSC service without a window"),
                COMMANDS_COLUMN);
    help += row(QStringLiteral("serve [--http-port PORT]"),
                QCoreApplication::translate("kelmctl", "the HTTP and WebSocket API as well"),
                COMMANDS_COLUMN);
    help += row(QStringLiteral("token add NAME --role view|operate | token list | token remove NAME"),
                {}, 0);
    help += row(QStringLiteral("preset save NAME|--file PATH UNIT [--force]"), {}, 0);
    help += row(QStringLiteral("preset apply NAME|--file PATH UNIT... [--keep-going]"), {}, 0);
    help += row(QStringLiteral("preset list [--json]"), {}, 0);
    help += row(QStringLiteral("log [--since TIME] [--unit UNIT] [--follow] [--json]"),
                QCoreApplication::translate("kelmctl", "the show log: who changed what, and when"),
                COMMANDS_COLUMN);
    help += u'\n' + QCoreApplication::translate("kelmctl", "Fields:") +
            QStringLiteral(
                " gain_db=-18..18, gain_raw=0..255, input=line|mic|phantom,\n"
                "  manual_input=BOOL, talkback_mode=MODE, program_mode=MODE,\n"
                "  talkback_mutes_program=BOOL, program_mutes_talkback=BOOL,\n"
                "  feedback_pot_limited=BOOL, cue_pot_limited=BOOL\n"
                "  MODE: intelligent|momentary|latching|cough|always-on|always-off\n"
                "  BOOL: true|false, on|off, 1|0\n\n");
    help += QCoreApplication::translate(
                "kelmctl",
                "UNIT is a unit's name (letter case aside, spaces or _), its id\n"
                "(address:port) or its IPv4 address.") +
            QStringLiteral("\n\n");
    help += QCoreApplication::translate("kelmctl", "Options:") + u'\n';
    help +=
        row(QStringLiteral("--json"),
            QCoreApplication::translate("kelmctl", "JSON (JSON Lines for watch) instead of text"),
            OPTIONS_COLUMN);
    help += row(QStringLiteral("--wait SECONDS"),
                QCoreApplication::translate("kelmctl", "how long to look for units (default 3)"),
                OPTIONS_COLUMN);
    help += row(QStringLiteral("--expect UNIT,..."),
                QCoreApplication::translate("kelmctl",
                                            "stop looking once these units are found; exit 4\n"
                                            "when one is not"),
                OPTIONS_COLUMN);
    help += row(
        QStringLiteral("--timeout SECONDS"),
        QCoreApplication::translate("kelmctl", "how long a unit may take to confirm (default 5)"),
        OPTIONS_COLUMN);
    help += row(QStringLiteral("--keep-going"),
                QCoreApplication::translate("kelmctl",
                                            "change the units found even when others are not"),
                OPTIONS_COLUMN);
    help += row(
        QStringLiteral("--address IP"),
        QCoreApplication::translate("kelmctl", "reach a unit at IP that discovery does not report"),
        OPTIONS_COLUMN);
    help += row(QStringLiteral("--dnssd-backend auto|daemon|embedded"), {}, 0);
    help +=
        row(QStringLiteral("--interface NAME"),
            QCoreApplication::translate("kelmctl",
                                        "find and hear units on this interface (repeat for\n"
                                        "several) instead of the \"multicastInterfaces\" setting"),
            OPTIONS_COLUMN);
    help += row(QStringLiteral("--standalone"),
                QCoreApplication::translate("kelmctl",
                                            "reach the units itself, not through a running\n"
                                            "KelmControl that serves the HTTP API"),
                OPTIONS_COLUMN);
    help += row(QStringLiteral("--verbose"),
                QCoreApplication::translate("kelmctl", "tell what the tool does on standard error"),
                OPTIONS_COLUMN);
    help +=
        row(QStringLiteral("--since TIME"),
            QCoreApplication::translate("kelmctl",
                                        "log: from 2027-01-01T14:03, 2027-01-01, 14:03 (today)\n"
                                        "or a time ago: 90s, 10m, 2h, 1d"),
            OPTIONS_COLUMN);
    help += row(QStringLiteral("-h, --help, -v, --version"), {}, 0);
    help += u'\n' +
            QCoreApplication::translate(
                "kelmctl",
                "Exit status: 0 done and confirmed, 2 bad arguments, 3 not confirmed in time,\n"
                "4 unit not found, 5 network or discovery failure, 128+N ended by signal N.") +
            u'\n';
    return help;
}

bool AsksForJson(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--")) break;
        if (argument == QLatin1String("--json")) return true;
    }
    return false;
}

std::variant<CtlOptions, QString> ParseCtlOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, {});
    const QCommandLineOption json(QStringLiteral("json"), {});
    const QCommandLineOption verbose(QStringLiteral("verbose"), {});
    const QCommandLineOption standalone(QStringLiteral("standalone"), {});
    const QCommandLineOption wait(QStringLiteral("wait"), {}, QStringLiteral("seconds"));
    const QCommandLineOption expect(QStringLiteral("expect"), {}, QStringLiteral("units"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), {}, QStringLiteral("seconds"));
    const QCommandLineOption hold(QStringLiteral("hold"), {}, QStringLiteral("seconds"));
    const QCommandLineOption all(QStringLiteral("all"), {});
    const QCommandLineOption keepGoing(QStringLiteral("keep-going"), {});
    const QCommandLineOption file(QStringLiteral("file"), {}, QStringLiteral("path"));
    const QCommandLineOption force(QStringLiteral("force"), {});
    const QCommandLineOption address(QStringLiteral("address"), {}, QStringLiteral("ip"));
    const QCommandLineOption backend(QStringLiteral("dnssd-backend"), {}, QStringLiteral("b"));
    const QCommandLineOption interface(QStringLiteral("interface"), {}, QStringLiteral("name"));
    const QCommandLineOption oscPort(QStringLiteral("osc-port"), {}, QStringLiteral("port"));
    const QCommandLineOption oscAllowLan(QStringLiteral("osc-allow-lan"), {});
    const QCommandLineOption oscAllow(QStringLiteral("osc-allow"), {}, QStringLiteral("address"));
    const QCommandLineOption since(QStringLiteral("since"), {}, QStringLiteral("time"));
    const QCommandLineOption unit(QStringLiteral("unit"), {}, QStringLiteral("name"));
    const QCommandLineOption follow(QStringLiteral("follow"), {});
    const QCommandLineOption httpPort(QStringLiteral("http-port"), {}, QStringLiteral("port"));
    const QCommandLineOption role(QStringLiteral("role"), {}, QStringLiteral("role"));
    parser.addOptions({help, version, json, verbose, standalone, wait, expect, timeout, hold, all, keepGoing,
                       file, force, address, backend, interface, oscPort, oscAllowLan, oscAllow,
                       since, unit, follow, httpPort, role});
    if (!parser.parse(QStringList{QStringLiteral("kelmctl")} + arguments)) {
        return parser.errorText() + QStringLiteral(" (see kelmctl --help)");
    }

    CtlOptions options;
    if (parser.isSet(help)) return options;
    if (parser.isSet(version)) {
        options.Command = ECommand::Version;
        return options;
    }
    options.Json = parser.isSet(json);
    options.Verbose = parser.isSet(verbose);
    options.Standalone = parser.isSet(standalone);
    const auto seconds = [&parser](const QCommandLineOption& option,
                                   double& into) -> std::optional<QString> {
        if (!parser.isSet(option)) return std::nullopt;
        const auto value = Seconds(parser.value(option));
        if (!value) {
            return QStringLiteral("bad --") + option.names().first() + QStringLiteral(" \"") +
                   parser.value(option) + QStringLiteral("\" (accepted: seconds from 0 to 86400)");
        }
        into = *value;
        return std::nullopt;
    };
    if (auto problem = seconds(wait, options.WaitSeconds)) return *problem;
    if (auto problem = seconds(timeout, options.TimeoutSeconds)) return *problem;
    options.TimeoutGiven = parser.isSet(timeout);
    double holdSeconds = 0;
    if (auto problem = seconds(hold, holdSeconds)) return *problem;
    if (parser.isSet(hold)) options.HoldSeconds = holdSeconds;
    for (const QString& list : parser.values(expect)) {
        for (const QString& unit : list.split(u',', Qt::SkipEmptyParts)) {
            if (!options.Expect.contains(unit)) options.Expect << unit;
        }
    }
    if (parser.isSet(expect) && options.Expect.isEmpty()) {
        return QStringLiteral("--expect needs at least one UNIT (UNIT,UNIT...)");
    }
    options.All = parser.isSet(all);
    options.KeepGoing = parser.isSet(keepGoing);
    options.Force = parser.isSet(force);
    options.PresetFile = parser.value(file);
    if (parser.isSet(file) && options.PresetFile.isEmpty()) {
        return QStringLiteral("--file needs a PATH");
    }
    for (const QString& text : parser.values(address)) {
        const auto parsed = Common::ParseUnitAddress(text);
        if (!parsed) {
            return QStringLiteral("bad --address \"") + text +
                   QStringLiteral(
                       "\" (accepted: a unit's IPv4 address such as 192.168.1.20; not 0.0.0.0, a "
                       "multicast group or the broadcast address)");
        }
        if (!options.Addresses.contains(parsed->CanonicalName())) {
            options.Addresses << parsed->CanonicalName();
        }
    }
    if (parser.isSet(backend)) {
        options.DnssdBackend = Platform::ParseDnssdBackend(parser.value(backend));
        if (!options.DnssdBackend) {
            return QStringLiteral("bad --dnssd-backend \"") + parser.value(backend) +
                   QStringLiteral("\" (accepted: auto|daemon|embedded)");
        }
    }
    for (const QString& name : parser.values(interface)) {
        if (!Common::Settings::IsInterfaceName(name)) {
            QStringList names;
            for (const auto& i : QNetworkInterface::allInterfaces()) names << i.name();
            return QStringLiteral("bad --interface \"") + name + QStringLiteral("\" (accepted: ") +
                   names.join(u'|') + QStringLiteral(")");
        }
        if (!options.Interfaces.contains(name)) options.Interfaces << name;
    }
    if (parser.isSet(oscPort)) {
        bool ok = false;
        const int port = parser.value(oscPort).toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            return QStringLiteral("bad --osc-port \"") + parser.value(oscPort) +
                   QStringLiteral("\" (accepted: 1 to 65535)");
        }
        options.OscPort = port;
    }
    if (parser.isSet(httpPort)) {
        bool ok = false;
        const int port = parser.value(httpPort).toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            return QStringLiteral("bad --http-port \"") + parser.value(httpPort) +
                   QStringLiteral("\" (accepted: 1 to 65535)");
        }
        options.HttpPort = port;
    }
    options.OscAllowLan = parser.isSet(oscAllowLan);
    for (const QString& text : parser.values(oscAllow)) {
        QHostAddress parsed;
        if (!parsed.setAddress(text)) {
            return QStringLiteral("bad --osc-allow \"") + text +
                   QStringLiteral("\" (accepted: an IP address)");
        }
        options.OscAllowedClients << parsed.toString();
    }

    QStringList words = parser.positionalArguments();
    if (words.isEmpty()) return QStringLiteral("no command (commands: ") + COMMANDS + u')';
    const QString command = words.takeFirst();
    // With --address and no UNIT, the unit is the one at the address.
    const auto unitOrAddress = [&](QStringList& rest) -> bool {
        if (!rest.isEmpty()) {
            options.Units << rest.takeFirst();
            return true;
        }
        if (options.Addresses.size() == 1) {
            options.Units << options.Addresses.first();
            return true;
        }
        return false;
    };
    // Options that belong to some commands only are refused elsewhere.
    const auto onlyWith = [&](const QCommandLineOption& option, bool allowed,
                              const char* commands) -> std::optional<QString> {
        if (!parser.isSet(option) || allowed) return std::nullopt;
        return QStringLiteral("--") + option.names().first() + QStringLiteral(" goes with ") +
               QLatin1String(commands) + QStringLiteral(" only");
    };

    if (command == QLatin1String("list")) {
        if (!words.isEmpty()) return Need(QStringLiteral("list takes no UNIT"), "list [--json]");
        options.Command = ECommand::List;
    } else if (command == QLatin1String("show")) {
        if (!unitOrAddress(words) || !words.isEmpty()) {
            return Need(QStringLiteral("show takes one UNIT"), "show UNIT [--json]");
        }
        options.Command = ECommand::Show;
    } else if (command == QLatin1String("set")) {
        // The units come first; the first FIELD=VALUE ends them.
        while (!words.isEmpty() && !words.first().contains(u'=')) options.Units << words.takeFirst();
        if (options.Units.isEmpty() && !options.All && options.Addresses.size() == 1) {
            options.Units << options.Addresses.first();
        }
        if (options.Units.isEmpty() && !options.All) {
            return Need(QStringLiteral("set needs a UNIT or --all"),
                        "set UNIT... FIELD=VALUE... | set --all FIELD=VALUE...");
        }
        if (!options.Units.isEmpty() && options.All) {
            return QStringLiteral("set takes UNIT... or --all, not both");
        }
        if (words.isEmpty()) {
            return QStringLiteral("set needs at least one FIELD=VALUE (fields: ") +
                   Services::UnitFields::SettingNames().join(u", ") + u')';
        }
        for (const QString& word : words) {
            if (auto problem = Services::UnitFields::ParseAssignment(word, options.Change)) {
                return Services::EnglishText(*problem);
            }
        }
        options.Command = ECommand::Set;
    } else if (command == QLatin1String("press") || command == QLatin1String("release")) {
        const bool press = command == QLatin1String("press");
        if (words.size() == 1 && options.Addresses.size() == 1) {
            words.prepend(options.Addresses.first());
        }
        if (words.size() != 2) {
            return Need(command + QStringLiteral(" takes UNIT and a button"),
                        command + QStringLiteral(" UNIT talkback|program"));
        }
        options.Units << words[0];
        options.Button = words[1].toLower();
        if (options.Button != QLatin1String("talkback") &&
            options.Button != QLatin1String("program")) {
            return QStringLiteral("bad button \"") + words[1] +
                   QStringLiteral("\" (accepted: talkback|program)");
        }
        if (!press && options.HoldSeconds) return QStringLiteral("--hold goes with press only");
        options.Command = press ? ECommand::Press : ECommand::Release;
    } else if (command == QLatin1String("watch")) {
        options.Units = words;
        options.Command = ECommand::Watch;
    } else if (command == QLatin1String("serve")) {
        if (!words.isEmpty()) return Need(QStringLiteral("serve takes no UNIT"), "serve");
        options.Command = ECommand::Serve;
    } else if (command == QLatin1String("preset")) {
        if (words.isEmpty()) {
            return Need(QStringLiteral("preset needs save, apply or list"), PRESET_USAGE);
        }
        const QString verb = words.takeFirst();
        if (verb == QLatin1String("list")) {
            if (!words.isEmpty())
                return Need(QStringLiteral("preset list takes nothing more"), PRESET_USAGE);
            options.Command = ECommand::PresetList;
        } else if (verb == QLatin1String("save") || verb == QLatin1String("apply")) {
            if (options.PresetFile.isEmpty()) {
                if (words.isEmpty()) {
                    return Need(QStringLiteral("preset ") + verb + " needs a NAME or --file PATH",
                                PRESET_USAGE);
                }
                options.PresetName = words.takeFirst();
                if (auto problem = Services::PresetStore::CheckName(options.PresetName)) {
                    return QStringLiteral("bad preset name \"") + options.PresetName +
                           QStringLiteral("\": ") + Services::EnglishText(*problem);
                }
            }
            if (verb == QLatin1String("save")) {
                if (!unitOrAddress(words) || !words.isEmpty()) {
                    return Need(QStringLiteral("preset save takes one UNIT"), PRESET_USAGE);
                }
                options.Command = ECommand::PresetSave;
            } else {
                if (words.isEmpty() && options.Addresses.isEmpty()) {
                    return Need(QStringLiteral("preset apply needs at least one UNIT"),
                                PRESET_USAGE);
                }
                options.Units = words.isEmpty() ? options.Addresses : words;
                options.Command = ECommand::PresetApply;
            }
        } else {
            return QStringLiteral("bad preset command \"") + verb +
                   QStringLiteral("\" (accepted: save|apply|list)");
        }
    } else if (command == QLatin1String("token")) {
        if (auto problem = ParseTokenCommand(words, parser.value(role), options)) return *problem;
    } else if (command == QLatin1String("log")) {
        const char* usage = "log [--since TIME] [--unit UNIT] [--follow] [--json]";
        if (!words.isEmpty()) return Need(QStringLiteral("log takes no UNIT but --unit"), usage);
        if (parser.isSet(since)) {
            options.Since = ParseLogSince(parser.value(since), QDateTime::currentDateTime());
            if (!options.Since) {
                return QStringLiteral("bad --since \"") + parser.value(since) +
                       QStringLiteral(
                           "\" (accepted: 2027-01-01T14:03, 2027-01-01, 14:03, or a "
                           "time ago such as 90s, 10m, 2h, 1d)");
            }
        }
        if (parser.isSet(unit)) options.Units << parser.value(unit);
        options.Follow = parser.isSet(follow);
        options.Command = ECommand::Log;
    } else {
        return QStringLiteral("unknown command \"") + command + QStringLiteral("\" (commands: ") +
               COMMANDS + u')';
    }
    const bool fanOut = options.Command == ECommand::Set || options.Command == ECommand::PresetApply;
    const bool presetFile =
        options.Command == ECommand::PresetSave || options.Command == ECommand::PresetApply;
    for (const auto& refused :
         {onlyWith(all, options.Command == ECommand::Set, "set"),
          onlyWith(keepGoing, fanOut, "set and preset apply"),
          onlyWith(file, presetFile, "preset save and preset apply"),
          onlyWith(force, options.Command == ECommand::PresetSave, "preset save"),
          onlyWith(hold, options.Command == ECommand::Press, "press"),
          onlyWith(oscPort, options.Command == ECommand::Serve, "serve"),
          onlyWith(oscAllowLan, options.Command == ECommand::Serve, "serve"),
          onlyWith(oscAllow, options.Command == ECommand::Serve, "serve"),
          onlyWith(since, options.Command == ECommand::Log, "log"),
          onlyWith(unit, options.Command == ECommand::Log, "log"),
          onlyWith(follow, options.Command == ECommand::Log, "log"),
          onlyWith(httpPort, options.Command == ECommand::Serve, "serve"),
          onlyWith(role, options.Command == ECommand::Token, "token")}) {
        if (refused) return *refused;
    }
    return options;
}

}  // namespace KelmControl::Tools
