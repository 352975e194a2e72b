#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMetaType>
#include <QSettings>

namespace KelmControl::Platform {

// A stored value the program has no reader for (an "@Variant(...)" written by
// another program, say), kept as the bytes it had after the "=" so that a
// rewrite of the file leaves it as it was.
struct UnreadSettingsValue {
    QByteArray Bytes;
    friend bool operator==(const UnreadSettingsValue&, const UnreadSettingsValue&) = default;
};

// The settings file in the INI layout of Qt's IniFormat (sections, escaped
// keys, quoted and escaped values), read without Qt's decoding of typed
// values, which builds objects of any type and size from outside bytes. A
// value reads as a text, a list of texts, "@ByteArray(...)" bytes, nothing
// for "@Invalid()" (an empty list) or an UnreadSettingsValue for any other
// "@..." form. Files of Qt's IniFormat read the same, and what is written here
// reads the same there.
class SettingsFileFormat {
public:
    // The format for QSettings, registered on first use; its files end in
    // ".conf" as the native format's do.
    static QSettings::Format Id();

    // As many keys as the bytes hold; a line that is not "key=value" or a
    // section header is left out, as Qt's reader does.
    static QSettings::SettingsMap Parse(QByteArrayView data);
    // Sections in the order of their names, "[General]" first, keys in
    // order within each.
    static QByteArray Compose(const QSettings::SettingsMap& values);
};

}  // namespace KelmControl::Platform

Q_DECLARE_METATYPE(KelmControl::Platform::UnreadSettingsValue)
