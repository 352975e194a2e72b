#pragma once

#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

#include "Platform/DeviceWatcher.h"
#include "SimUnitConfig.h"

namespace KelmControl::Tools {

struct SimOptions {
    std::vector<SimUnitConfig> Units;
    Platform::DnssdBackend DnssdBackend = Platform::DnssdBackend::Automatic;
    bool ReadControlInput = true;
    // All units published through one DNS-SD stack (one mDNS socket).
    bool OneResponder = false;
    // --help was given; nothing else is filled in.
    bool Help = false;
};

// The arguments after the program name, or the reason they were refused.
std::variant<SimOptions, QString> ParseSimOptions(const QStringList& arguments);

QString SimOptionsHelp();

}  // namespace KelmControl::Tools
