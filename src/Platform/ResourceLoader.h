#pragma once

#include <QString>

namespace KelmControl::Platform {

// The application's string table, looked up by key.
class ResourceLoader {
public:
    // A null QString when the key is missing (an empty text is a text).
    static QString GetString(const QString& key);
};

}  // namespace KelmControl::Platform
