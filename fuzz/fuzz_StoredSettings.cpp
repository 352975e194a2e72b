// Stored settings as they are read from the settings file: the fuzzer writes
// a settings file (arbitrary bytes, or well-formed lines with arbitrary
// values), opens it as the application does and runs Settings' readers. A
// value that cannot be used is replaced; keys that are not read stay as they
// were.
#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QSettings>
#include <QStringList>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/Settings.h"
#include "Platform/SettingsFileFormat.h"
#include "Platform/SettingsStore.h"

using namespace KelmControl;

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Arbitrary bytes, or lines of known keys with values of any bytes but line
// breaks.
QByteArray FileText(FuzzedDataProvider& input) {
    if (!input.ConsumeBool()) {
        const std::string raw = input.ConsumeRemainingBytesAsString();
        return QByteArray(raw.data(), static_cast<qsizetype>(raw.size()));
    }
    static const char* const KEYS[] = {"multicastIp", "multicastPort", "multicastInterfaces",
                                       "language", "other"};
    QByteArray text = "[General]\n";
    while (input.remaining_bytes() > 0) {
        QByteArray value = QByteArray::fromStdString(input.ConsumeRandomLengthString(64));
        value.replace('\n', ' ').replace('\r', ' ');
        text += KEYS[input.ConsumeIntegralInRange<std::size_t>(0, 4)];
        text += '=';
        text += value;
        text += '\n';
    }
    return text;
}

// The file as the application's store reads it.
QSettings::SettingsMap ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? Platform::SettingsFileFormat::Parse(file.readAll())
                                          : QSettings::SettingsMap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Qt's warnings about odd files would only slow the run down.
    static const bool quiet = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)quiet;
    static const QString directory = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/kelm-fuzz-settings-") +
                             QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(path);
        return path;
    }();
    // A new name per input: QSettings caches files by name and may miss a
    // rewrite within the same second.
    static std::uint64_t count = 0;
    const QString path = directory + QStringLiteral("/%1.ini").arg(++count);

    FuzzedDataProvider input(data, size);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 0;
        file.write(FileText(input));
    }
    const QSettings::SettingsMap before = ReadAll(path);

    Common::Settings::UseStore(std::make_shared<Platform::QSettingsStore>(path));
    const Platform::HostName ip = Common::Settings::MulticastIp();
    const QString port = Common::Settings::MulticastPort();
    const QStringList interfaces = Common::Settings::MulticastInterfaces();
    // Whatever the file held, the values in use are usable ones...
    Check(Common::Settings::ParseMulticastIp(ip.DisplayName()).has_value());
    Check(Common::Settings::ParseMulticastPort(port) == port);
    for (const QString& name : interfaces) Check(!name.isEmpty());
    Check(Common::Settings::MulticastIp() == ip);
    Check(Common::Settings::MulticastPort() == port);
    // ...a usable stored text is taken as it is...
    const QVariant storedIp = before.value(Common::Settings::keyMulticastIp);
    if (storedIp.typeId() == QMetaType::QString) {
        if (const auto parsed = Common::Settings::ParseMulticastIp(storedIp.toString())) {
            Check(*parsed == ip);
        }
    }
    const QVariant storedPort = before.value(Common::Settings::keyMulticastPort);
    if (storedPort.typeId() == QMetaType::QString) {
        if (const auto parsed = Common::Settings::ParseMulticastPort(storedPort.toString())) {
            Check(*parsed == port);
        }
    }
    // ...and every replacement names a key that was read.
    for (const auto& replacement : Common::Settings::TakeReplacements()) {
        Check(replacement.Key == Common::Settings::keyMulticastIp ||
              replacement.Key == Common::Settings::keyMulticastPort ||
              replacement.Key == Common::Settings::keyMulticastInterfaces);
    }
    Check(Common::Settings::TakeReplacements().empty());

    // Nothing the readers do changes another key, whatever the file held:
    // a value the program does not read keeps its very bytes.
    const QSettings::SettingsMap after = ReadAll(path);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() == Common::Settings::keyMulticastIp ||
            it.key() == Common::Settings::keyMulticastPort ||
            it.key() == Common::Settings::keyMulticastInterfaces) {
            continue;
        }
        Check(after.value(it.key()) == it.value());
    }
    Common::Settings::UseStore(nullptr);
    QFile::remove(path);
    return 0;
}
