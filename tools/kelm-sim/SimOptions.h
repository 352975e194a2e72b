#pragma once

#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

#include "SimUnitConfig.h"

namespace KelmControl::Tools {

struct SimOptions {
    std::vector<SimUnitConfig> Units;
    // "auto", "daemon" or "embedded".
    QString DnssdBackend;
    bool ReadControlInput = true;
    // --help was given; nothing else is filled in.
    bool Help = false;
};

// The arguments after the program name, or the reason they were refused.
std::variant<SimOptions, QString> ParseSimOptions(const QStringList& arguments);

QString SimOptionsHelp();

}  // namespace KelmControl::Tools
