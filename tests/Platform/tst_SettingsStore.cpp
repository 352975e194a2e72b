#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "Platform/SettingsFileFormat.h"
#include "Platform/SettingsStore.h"

using namespace KelmControl::Platform;

namespace {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings file as today's versions leave it, written by Qt's IniFormat:
// every kind of value the program stores, JSON in a text, the window's
// geometry as bytes, and what other versions or tools may have put there (an
// unknown key, typed values in a group, an "@Variant" Qt cannot decode, keys
// with characters the format escapes).
QByteArray TodaysFile() {
    static const QByteArray bytes = ReadFile(QFINDTESTDATA("data/settings-of-today.conf"));
    return bytes;
}

// The geometry bytes of the file above.
QByteArray Geometry() {
    QByteArray bytes;
    for (int i = 0; i < 66; ++i) bytes += static_cast<char>(i * 37 % 256);
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class tst_SettingsStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;

    // A file of its own for every reader: QSettings shares what it read of
    // a file among all its objects in the process, whatever their format.
    QString NewPath() { return m_dir.filePath(QStringLiteral("%1.conf").arg(++m_files)); }

    QString CopyOf(const QByteArray& bytes) {
        const QString path = NewPath();
        return WriteFile(path, bytes) ? path : QString();
    }

    // What Qt's own INI reader, today's reader, makes of the bytes.
    QVariant ReadWithQt(const QByteArray& bytes, const QString& key) {
        return QSettings(CopyOf(bytes), QSettings::IniFormat).value(key);
    }

private slots:
    void todaysFileReadsAsQtReadsIt_data();
    void todaysFileReadsAsQtReadsIt();
    void todaysFileHasNoOtherKeys();
    void writeKeepsWhatItDoesNotRead_data();
    void writeKeepsWhatItDoesNotRead();
    void rewrittenFileReadsTheSameInQt();
    void roundTrip_data();
    void roundTrip();
    void writeReplacesTheFile();
    void applicationFileStaysWhereItWas();
};

void tst_SettingsStore::todaysFileReadsAsQtReadsIt_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    const auto text = [](const char* value) { return QVariant(QString::fromUtf8(value)); };
    QTest::newRow("text") << "multicastIp" << text("239.254.50.123");
    QTest::newRow("number as text") << "multicastPort" << text("6111");
    QTest::newRow("Boolean as text") << "paneOpen" << text("true");
    QTest::newRow("Boolean false") << "oscAllowLan" << text("false");
    QTest::newRow("number written as a number") << "oscPort" << text("9000");
    QTest::newRow("list") << "multicastInterfaces"
                          << QVariant(QStringList{QStringLiteral("eth0"), QStringLiteral("enp3s0")});
    QTest::newRow("text with commas, quoted")
        << "oscAllowedClients" << text("10.0.0.7,10.0.0.8");
    QTest::newRow("JSON with quotes, a semicolon and commas")
        << "manualUnits"
        << text(R"([{"address":"10.0.0.5","name":"Booth \"A\"; left, 2"},{"address":"10.0.0.6"}])");
    QTest::newRow("bytes") << "windowGeometry" << QVariant(Geometry());
    QTest::newRow("unknown key") << "futureFeature" << text("on");
    QTest::newRow("escaped group and key") << "Studio \u00fc;1/Booth=A" << text("x");
    QTest::newRow("other text") << "language" << text("de");
    QTest::newRow("back end") << "dnssdBackend" << text("embedded");
}

void tst_SettingsStore::todaysFileReadsAsQtReadsIt() {
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    const auto stored = QSettingsStore(CopyOf(TodaysFile())).Get(key);
    QVERIFY(stored.has_value());
    QCOMPARE(*stored, expected);
    QCOMPARE(ReadWithQt(TodaysFile(), key), expected);
}

void tst_SettingsStore::todaysFileHasNoOtherKeys() {
    QStringList keys = QSettings(CopyOf(TodaysFile()), SettingsFileFormat::Id()).allKeys();
    QStringList qtKeys = QSettings(CopyOf(TodaysFile()), QSettings::IniFormat).allKeys();
    keys.sort();
    qtKeys.sort();
    QCOMPARE(keys, qtKeys);
    QCOMPARE(keys.size(), 17);
}

void tst_SettingsStore::writeKeepsWhatItDoesNotRead_data() {
    QTest::addColumn<QString>("key");
    // The line as it is in the file, key escaped.
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("unknown key") << "futureFeature" << QByteArray("futureFeature=on");
    QTest::newRow("typed value Qt decodes")
        << "Other Tool/last run" << QByteArray(R"(last%20run=@Variant(\0\0\0\xe\0%\x8e\xd7))");
    QTest::newRow("typed value Qt cannot decode")
        << "Other Tool/broken" << QByteArray(R"(broken=@Variant(\0\0\0\x7f\0\0\0\x1))");
    QTest::newRow("size") << "Other Tool/size" << QByteArray("size=@Size(3 4)");
    QTest::newRow("bytes") << "windowGeometry"
                           << TodaysFile().mid(TodaysFile().indexOf("windowGeometry="))
                                  .split('\n')
                                  .first();
}

void tst_SettingsStore::writeKeepsWhatItDoesNotRead() {
    QFETCH(QString, key);
    QFETCH(QByteArray, line);
    const QString path = CopyOf(TodaysFile());
    {
        QSettingsStore store(path);
        store.Set(QStringLiteral("paneOpen"), false);
    }
    const QByteArray written = ReadFile(path);
    QVERIFY2(written.contains("\npaneOpen=false\n"), written.constData());
    QVERIFY2(written.split('\n').contains(line), written.constData());
    // Qt's reader wrote an "@Variant" it could not decode back as
    // "@Invalid()"; nothing here turns into that.
    QVERIFY2(!written.contains("@Invalid()"), written.constData());
    const QVariant kept = SettingsFileFormat::Parse(written).value(key);
    const QVariant before = SettingsFileFormat::Parse(TodaysFile()).value(key);
    QVERIFY(kept.isValid());
    QCOMPARE(kept, before);
}

void tst_SettingsStore::rewrittenFileReadsTheSameInQt() {
    const QString path = CopyOf(TodaysFile());
    QSettingsStore(path).Set(QStringLiteral("multicastPort"), QStringLiteral("6112"));
    QSettings before(CopyOf(TodaysFile()), QSettings::IniFormat);
    QSettings after(CopyOf(ReadFile(path)), QSettings::IniFormat);
    QCOMPARE(after.allKeys(), before.allKeys());
    for (const QString& key : before.allKeys()) {
        const QVariant expected =
            key == u"multicastPort" ? QVariant(QStringLiteral("6112")) : before.value(key);
        QCOMPARE(after.value(key), expected);
    }
}

void tst_SettingsStore::roundTrip_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("written");
    // What this format and Qt's own reader give back.
    QTest::addColumn<QVariant>("read");

    const auto text = [](const QString& value) { return QVariant(value); };
    const auto list = [](const QStringList& value) { return QVariant(value); };
    const QString nul = QString(QChar(0)) + QStringLiteral("1b");
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);

    QTest::newRow("list") << "multicastInterfaces" << list({"eth0", "eth1", "wlan0"})
                          << list({"eth0", "eth1", "wlan0"});
    QTest::newRow("list items with commas, quotes, blanks, nothing")
        << "k" << list({"a, b", " c ", "\"d\"", "", "e;f=g"})
        << list({"a, b", " c ", "\"d\"", "", "e;f=g"});
    QTest::newRow("list items starting with @") << "k" << list({"@x", "@@y", "z"})
                                                << list({"@x", "@@y", "z"});
    QTest::newRow("list item holding a NUL") << "k" << list({nul, "z"}) << list({nul, "z"});
    QTest::newRow("list of one reads as its text") << "k" << list({"eth0"}) << text("eth0");
    QTest::newRow("empty list reads as no value") << "k" << list({}) << QVariant();
    QTest::newRow("empty text") << "k" << text(QString()) << text(QString());
    QTest::newRow("text with separators") << "k" << text("a;b=c, d") << text("a;b=c, d");
    QTest::newRow("text like a typed value") << "k" << text("@Variant(\\0)")
                                             << text("@Variant(\\0)");
    QTest::newRow("text holding a NUL before hex digits") << "k" << text(nul) << text(nul);
    QTest::newRow("control character before a hex digit")
        << "k" << text(QStringLiteral("\x01" "f\x7f")) << text(QStringLiteral("\x01" "f\x7f"));
    QTest::newRow("blanks around") << "k" << text("  x\t ") << text("  x\t ");
    QTest::newRow("backslashes and quotes") << "k" << text("\\\"\\n") << text("\\\"\\n");
    QTest::newRow("non-ASCII") << "k" << text(QStringLiteral("Sprecher \u00fc \U0001F3A4"))
                               << text(QStringLiteral("Sprecher \u00fc \U0001F3A4"));
    QTest::newRow("byte-order mark first") << "k" << text(QStringLiteral("\ufeffx"))
                                           << text(QStringLiteral("\ufeffx"));
    QTest::newRow("half a surrogate pair") << "k" << text(QString(QChar(0xd800)))
                                           << text(QString(QChar(0xd800)));
    QTest::newRow("every byte") << "windowGeometry" << QVariant(allBytes) << QVariant(allBytes);
    QTest::newRow("Boolean") << "paneOpen" << QVariant(false) << text("false");
    QTest::newRow("number") << "oscPort" << QVariant(9000) << text("9000");
    QTest::newRow("key in a group") << "osc/port" << text("1") << text("1");
    QTest::newRow("key in nested groups") << "a/b/c" << text("1") << text("1");
    QTest::newRow("group named General") << "General/x" << text("1") << text("1");
    QTest::newRow("group named general") << "general/x" << text("1") << text("1");
    QTest::newRow("key with escaped characters") << "Booth A;1=%\u00fc\u20ac" << text("1")
                                                 << text("1");
}

void tst_SettingsStore::roundTrip() {
    QFETCH(QString, key);
    QFETCH(QVariant, written);
    QFETCH(QVariant, read);
    const QString path = NewPath();
    {
        QSettingsStore store(path);
        store.Set(QStringLiteral("before"), QStringLiteral("1"));
        store.Set(key, written);
        store.Set(QStringLiteral("zzz/after"), QStringLiteral("2"));
    }
    const QByteArray bytes = ReadFile(path);
    const auto stored = QSettingsStore(CopyOf(bytes)).Get(key);
    QVERIFY2(stored.has_value(), bytes.constData());
    QCOMPARE(*stored, read);
    QCOMPARE(ReadWithQt(bytes, key), read);
    // Nothing spills over into the keys around it.
    QCOMPARE(ReadWithQt(bytes, QStringLiteral("before")), QVariant(QStringLiteral("1")));
    QCOMPARE(ReadWithQt(bytes, QStringLiteral("zzz/after")), QVariant(QStringLiteral("2")));
    QCOMPARE(QSettings(CopyOf(bytes), QSettings::IniFormat).allKeys().size(), 3);
}

void tst_SettingsStore::writeReplacesTheFile() {
    const QString path = CopyOf(TodaysFile());
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    QSettingsStore(path).Set(QStringLiteral("paneOpen"), false);
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // A new file renamed over the old one: a reader never sees half a file.
    QVERIFY(after.st_ino != before.st_ino);
    const QStringList left = QDir(m_dir.path()).entryList(QDir::Files);
    QVERIFY2(!left.join(u' ').contains(QLatin1String(".lock")) &&
                 std::all_of(left.cbegin(), left.cend(),
                             [](const QString& name) { return name.endsWith(u".conf"); }),
             qPrintable(left.join(u' ')));
}

void tst_SettingsStore::applicationFileStaysWhereItWas() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings application(SettingsFileFormat::Id(), QSettings::UserScope, QStringLiteral("Org"),
                          QStringLiteral("App"));
    QSettings native(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Org"),
                     QStringLiteral("App"));
    // Where today's versions keep the file.
    QCOMPARE(application.fileName(), native.fileName());
    QVERIFY(application.fileName().endsWith(QLatin1String("/Org/App.conf")));
}

QTEST_GUILESS_MAIN(tst_SettingsStore)
#include "tst_SettingsStore.moc"
