// The settings file format on arbitrary bytes: what it reads must compose
// into a file that reads the same, and wherever Qt's own INI reader can be
// asked safely (no typed "@..." value, which it would decode), both readers
// must agree, on the bytes and on what was composed from them.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Platform/SettingsFileFormat.h"

using KelmControl::Platform::SettingsFileFormat;
using KelmControl::Platform::UnreadSettingsValue;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Qt's reader decodes any value that starts with "@" (other than the
// "@@" of a text) and may build anything from it; such a file is not shown
// to it.
bool SafeForQt(const QSettings::SettingsMap& values) {
    const auto typed = [](const QString& text) { return text.startsWith(u'@'); };
    return std::none_of(values.cbegin(), values.cend(), [&](const QVariant& value) {
        if (value.metaType() == QMetaType::fromType<UnreadSettingsValue>()) return true;
        if (value.typeId() == QMetaType::QStringList) {
            const QStringList items = value.toStringList();
            return std::any_of(items.cbegin(), items.cend(), typed);
        }
        return value.typeId() == QMetaType::QString && typed(value.toString());
    });
}

// The keys QSettings can ask for: no empty part, no leading or trailing "/".
bool Addressable(const QString& key) {
    return !key.isEmpty() && !key.startsWith(u'/') && !key.endsWith(u'/') &&
           !key.contains(QLatin1String("//"));
}

QSettings::SettingsMap AddressableOnly(const QSettings::SettingsMap& values) {
    QSettings::SettingsMap result;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (Addressable(it.key())) result.insert(it.key(), it.value());
    }
    return result;
}

// What Qt's INI reader makes of the bytes.
QSettings::SettingsMap ReadWithQt(const QByteArray& bytes) {
    static const QString directory = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/kelm-fuzz-settings-file-") +
                             QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(path);
        return path;
    }();
    // A new name per file: QSettings caches files by name.
    static std::uint64_t count = 0;
    const QString path = directory + QStringLiteral("/%1.ini").arg(++count);
    {
        QFile file(path);
        Check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    QSettings::SettingsMap values;
    {
        QSettings settings(path, QSettings::IniFormat);
        for (const QString& key : settings.allKeys()) {
            if (!Addressable(key)) continue;
            QVariant value = settings.value(key);
            // A list with an "@String(...)" item comes as a list of
            // values, each a text: the same list of texts.
            if (value.typeId() == QMetaType::QVariantList) {
                const QVariantList items = value.toList();
                if (std::all_of(items.cbegin(), items.cend(), [](const QVariant& item) {
                        return item.typeId() == QMetaType::QString;
                    })) {
                    value = value.toStringList();
                }
            }
            values.insert(key, value);
        }
    }
    QFile::remove(path);
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QSettings::SettingsMap values = SettingsFileFormat::Parse(bytes);
    const QByteArray composed = SettingsFileFormat::Compose(values);
    Check(SettingsFileFormat::Parse(composed) == values);
    // Composing is stable: nothing drifts with every write.
    Check(SettingsFileFormat::Compose(SettingsFileFormat::Parse(composed)) == composed);

    // Qt 6.4 takes a leading byte-order mark for part of the first line;
    // later versions skip it, as the format does.
    if (SafeForQt(values) && !bytes.startsWith("\xef\xbb\xbf")) {
        const QSettings::SettingsMap addressable = AddressableOnly(values);
        Check(ReadWithQt(bytes) == addressable);
        Check(ReadWithQt(composed) == addressable);
    }
    return 0;
}
