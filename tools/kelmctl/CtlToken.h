#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "CtlOptions.h"
#include "Platform/SettingsStore.h"

namespace KelmControl::Tools {

// `token add NAME --role view|operate`, `token list`, `token remove NAME`
// into `options`; the reason when refused.
std::optional<QString> ParseTokenCommand(QStringList words, const QString& role,
                                         CtlOptions& options);

// Adds, lists or removes an API token in `store`. add prints the new secret
// alone on one line, the only time it is ever shown.
int RunCtlToken(const CtlOptions& options, Platform::ISettingsStore& store);

}  // namespace KelmControl::Tools
