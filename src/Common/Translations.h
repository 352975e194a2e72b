#pragma once

#include <QString>

#include "Platform/SettingsStore.h"

namespace KelmControl {

// Installs the application's translation for the setting "language" (a
// locale name such as "de" or "de_AT"; empty or absent: the system's locale).
// English needs none. Needs only a core application, so that the command
// line's help is translated before any GUI exists; call it again on each new
// application object, since the translators belong to it.
class Translations {
public:
    static inline const QString KEY_LANGUAGE = QStringLiteral("language");

    // The locale name used, or "" when the texts stay English.
    static QString Install();
    // The same, with the setting read from `store`.
    static QString Install(const Platform::ISettingsStore& store);
    // Loads the translation for one locale name; false when there is none.
    static bool InstallFor(const QString& localeName);
};

}  // namespace KelmControl
