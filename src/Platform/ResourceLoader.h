#pragma once

#include <QString>

namespace KelmControl::Platform {

// The application's string table, looked up by key, in the language of the
// installed translation (context "Strings", the key as disambiguation).
class ResourceLoader {
public:
    // A null QString when the key is missing (an empty text is a text).
    static QString GetString(const QString& key);
    // The table's own (English) text, untranslated.
    static QString GetSourceString(const QString& key);
};

}  // namespace KelmControl::Platform
