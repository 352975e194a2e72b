#pragma once

#include <QString>

namespace KelmControl {

// Installs the application's translation for the setting "language" (a
// locale name such as "de" or "de_AT"; empty or absent: the system's locale).
// English needs none. Call once, after the application object exists.
class Translations {
public:
    static inline const QString KEY_LANGUAGE = QStringLiteral("language");

    // The locale name used, or "" when the texts stay English.
    static QString Install();
    // Loads the translation for one locale name; false when there is none.
    static bool InstallFor(const QString& localeName);
};

}  // namespace KelmControl
