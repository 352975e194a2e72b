#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "Platform/HostName.h"

namespace KelmControl::Common {

// A unit the operator added by its address, for networks where its DNS-SD
// announcement does not arrive.
struct ManualUnit {
    Platform::HostName address;
    // Empty: the list names it "Unit " + address.
    QString name;

    friend bool operator==(const ManualUnit& a, const ManualUnit& b) {
        return a.address == b.address && a.name == b.name;
    }
};

// Longest name kept, as long as a DNS-SD instance label.
constexpr int MANUAL_UNIT_NAME_MAX = 63;

// An IPv4 address a unit can have: four dotted decimal octets, not 0.0.0.0,
// not a multicast group and not the broadcast address (loopback is allowed,
// for a simulator on this machine). Empty otherwise.
std::optional<Platform::HostName> ParseUnitAddress(const QString& text);

// The name as kept: trimmed, line breaks and tabs as spaces, at most
// MANUAL_UNIT_NAME_MAX characters.
QString NormaliseManualUnitName(const QString& name);

// The stored form, a JSON array of {"address", "name"}. Reading drops entries
// that are not objects, hold no unit address or repeat an earlier address,
// and gives an empty list for text that is no such array.
std::vector<ManualUnit> ParseManualUnits(const QString& stored);
QString FormatManualUnits(const std::vector<ManualUnit>& units);

}  // namespace KelmControl::Common
