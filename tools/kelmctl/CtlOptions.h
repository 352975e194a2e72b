#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

#include "Model/SettingsChange.h"
#include "Platform/DeviceWatcher.h"

namespace KelmControl::Tools {

// What one call of kelmctl asks for.
struct CtlOptions {
    enum class ECommand {
        Help,
        Version,
        List,
        Show,
        Set,
        Press,
        Release,
        Watch,
        Serve,
        PresetSave,
        PresetApply,
        PresetList,
        Log,
        Token
    };

    ECommand Command = ECommand::Help;
    // As given: names, ids or addresses.
    QStringList Units;
    // set: every unit found instead of named ones.
    bool All = false;
    // set and preset apply: change the units found although others are not.
    bool KeepGoing = false;
    Model::SettingsChange Change;
    // "talkback" or "program", for press and release.
    QString Button;
    std::optional<double> HoldSeconds;
    // How long to look for units: list and --all wait all of it (unless every
    // expected unit is there), the others until their units are found.
    double WaitSeconds = 3.0;
    // Units to wait for (--expect); missing ones at the end give exit 4.
    QStringList Expect;
    // How long a change may take until a status confirms it; for watch, how
    // long to wait for a unit that is not there yet (none: for as long as it runs).
    double TimeoutSeconds = 5.0;
    bool TimeoutGiven = false;
    bool Json = false;
    bool Verbose = false;
    // Its own engine even when a running instance serves the API.
    bool Standalone = false;
    QStringList Addresses;
    std::optional<Platform::DnssdBackend> DnssdBackend;
    QStringList Interfaces;
    // preset save and apply: a name in the preset folder, or a file.
    QString PresetName;
    QString PresetFile;
    bool Force = false;
    // serve: overrides of the OSC settings.
    std::optional<int> OscPort;
    bool OscAllowLan = false;
    QStringList OscAllowedClients;
    // log: --since (Units holds --unit), --follow.
    std::optional<QDateTime> Since;
    bool Follow = false;
    // serve: the HTTP API on this port, whatever the settings say.
    std::optional<int> HttpPort;
    // token: "add", "list" or "remove"; the name and role for add.
    QString TokenVerb;
    QString TokenName;
    QString TokenRole;
};

// The arguments after the program name, or the reason they are refused
// (naming the bad argument and what is accepted).
std::variant<CtlOptions, QString> ParseCtlOptions(const QStringList& arguments);

// Whether the arguments ask for JSON, read before they are checked: a refusal
// of bad arguments is JSON too.
bool AsksForJson(const QStringList& arguments);

QString CtlHelp();

}  // namespace KelmControl::Tools
