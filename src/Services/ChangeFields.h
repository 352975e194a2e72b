#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "Model/IKelmStatus.h"
#include "Model/SettingsChange.h"

namespace KelmControl::Services::ChangeFields {

// One field of a change as the feed names it (the UnitFields names) and its
// values as kelmctl prints them.
struct Field {
    QString Name;
    std::uint64_t Mask = 0;  // its SettingsFields bits
    QString Before;
    QString After;
};

// Every field the change sets: before as the status shows it (empty while
// the status is not valid), after as the change asks.
std::vector<Field> Requested(const Model::SettingsChange& change, const Model::IKelmStatus& status);

// Every field of `mask` that differs between two words of valid statuses.
std::vector<Field> Between(std::uint64_t before, std::uint64_t after, std::uint64_t mask);

}  // namespace KelmControl::Services::ChangeFields
