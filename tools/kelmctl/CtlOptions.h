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
    QStringList Units;
    Model::SettingsChange Change;
    // "talkback" or "program", for press and release.
    QString Button;
    std::optional<double> HoldSeconds;
    // How long to look for units: list waits all of it, the others until found.
    double WaitSeconds = 3.0;
    // How long a change may take until a status confirms it.
    double TimeoutSeconds = 5.0;
    bool Json = false;
    QStringList Addresses;
    std::optional<Platform::DnssdBackend> DnssdBackend;
    QStringList Interfaces;
    QString PresetName;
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

QString CtlHelp();

}  // namespace KelmControl::Tools
