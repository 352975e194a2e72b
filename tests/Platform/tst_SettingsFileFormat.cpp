#include <QTest>

#include "Platform/SettingsFileFormat.h"

using namespace KelmControl::Platform;

namespace {

QVariant Unread(const QByteArray& bytes) { return QVariant::fromValue(UnreadSettingsValue{bytes}); }

}  // namespace

class tst_SettingsFileFormat : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void composedLayout();
    void unreadValueIsWrittenAsItWas();
    void brokenLinesLoseNothingElse();
};

void tst_SettingsFileFormat::read_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    // Invalid: present but empty ("@Invalid()").
    QTest::addColumn<QVariant>("expected");

    const auto text = [](const char* value) { return QVariant(QString::fromUtf8(value)); };
    QTest::newRow("typed value kept as its bytes")
        << QByteArray("[General]\nk=@Variant(\\0\\0\\0\\t&&&&&&)\n") << "k"
        << Unread("@Variant(\\0\\0\\0\\t&&&&&&)");
    QTest::newRow("typed value in quotes, blanks kept")
        << QByteArray("k= \"@Rect(1 2 3 4)\" ;note\n") << "k" << Unread(" \"@Rect(1 2 3 4)\" ");
    QTest::newRow("list with a typed item kept whole")
        << QByteArray("k=a, @Variant(\\0), b\n") << "k" << Unread("a, @Variant(\\0), b");
    QTest::newRow("unknown @ form kept") << QByteArray("k=@Later\n") << "k" << Unread("@Later");
    QTest::newRow("typed value cut off by the end of the file is its text")
        << QByteArray("k=@Variant(\"x") << "k" << text("@Variant(x");
    QTest::newRow("doubled @ is one") << QByteArray("k=@@x\n") << "k" << text("@x");
    QTest::newRow("@String") << QByteArray("k=@String(a\\0b)\n") << "k"
                             << QVariant(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    QTest::newRow("@Invalid is an empty value") << QByteArray("k=@Invalid()\n") << "k" << QVariant();
    QTest::newRow("@ByteArray") << QByteArray("k=@ByteArray(\\xff\\0)\n") << "k"
                                << QVariant(QByteArray("\xff\0", 2));
    QTest::newRow("list items with @@ and @String")
        << QByteArray("k=@@a, @String(b)\n") << "k" << QVariant(QStringList{"@a", "b"});
    QTest::newRow("comment after a value") << QByteArray("k=a b ; c\n") << "k" << text("a b");
    QTest::newRow("quoted value over two lines") << QByteArray("k=\"a\nb\"\nj=1\n") << "k"
                                                 << text("a\nb");
    QTest::newRow("backslash continues the line") << QByteArray("k=a\\\nb\n") << "k" << text("ab");
    QTest::newRow("CRLF line ends") << QByteArray("[g]\r\nk=1\r\nj=2\r\n") << "g/j" << text("2");
    QTest::newRow("later key wins") << QByteArray("k=1\nk=2\n") << "k" << text("2");
    QTest::newRow("section given twice")
        << QByteArray("[g]\nk=1\n[h]\nk=3\n[g]\nj=2\n") << "g/k" << text("1");
    QTest::newRow("group named General") << QByteArray("[%General]\nk=1\n") << "General/k"
                                         << text("1");
    QTest::newRow("[general] is the top level") << QByteArray("[general]\nk=1\n") << "k" << text("1");
    QTest::newRow("byte-order mark skipped") << QByteArray("\xef\xbb\xbf[g]\nk=1\n") << "g/k"
                                             << text("1");
    QTest::newRow("escaped key") << QByteArray("[a%20b]\nc\\d%U20AC=1\n") << "a b/c/d\u20ac"
                                 << text("1");
    QTest::newRow("octal and hex escapes")
        << QByteArray("k=\\101\\x42\\x20ac\\q\n") << "k" << text("AB\u20ac");
}

void tst_SettingsFileFormat::read() {
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    const QSettings::SettingsMap values = SettingsFileFormat::Parse(file);
    QVERIFY2(values.contains(key), qPrintable(values.keys().join(u' ')));
    QCOMPARE(values.value(key), expected);
}

void tst_SettingsFileFormat::composedLayout() {
    const QSettings::SettingsMap values{
        {QStringLiteral("b"), 1},
        {QStringLiteral("a"), QStringLiteral("x y")},
        {QStringLiteral("zone/k"), QStringList{QStringLiteral("1"), QStringLiteral("2,3")}},
        {QStringLiteral("General/k"), QStringLiteral("@at")},
        {QStringLiteral("general/k"), QVariant()},
        {QStringLiteral("Other Tool/sub/k"), QByteArray("\x01" "2")},
    };
    // As Qt's IniFormat writes it; only a group named "general" in any case
    // keeps its name, where Qt's writer makes it "General".
    QCOMPARE(SettingsFileFormat::Compose(values),
             QByteArray("[General]\n"
                        "a=x y\n"
                        "b=1\n"
                        "\n"
                        "[%General]\n"
                        "k=@@at\n"
                        "\n"
                        "[Other%20Tool]\n"
                        "sub\\k=@ByteArray(\\x1\\x32)\n"
                        "\n"
                        "[%general]\n"
                        "k=@Invalid()\n"
                        "\n"
                        "[zone]\n"
                        "k=1, \"2,3\"\n"));
}

void tst_SettingsFileFormat::unreadValueIsWrittenAsItWas() {
    const QByteArray file = "[g]\nk= \"@Variant(\\0\\0\\0\\x7f)\" \nj=1\n";
    const QByteArray composed = SettingsFileFormat::Compose(SettingsFileFormat::Parse(file));
    QCOMPARE(composed, QByteArray("[g]\nj=1\nk= \"@Variant(\\0\\0\\0\\x7f)\" \n"));
}

void tst_SettingsFileFormat::brokenLinesLoseNothingElse() {
    const QSettings::SettingsMap values =
        SettingsFileFormat::Parse("[General\nno equals sign\nk=1\n[g]\nj=\"unclosed\n");
    QCOMPARE(values.value(QStringLiteral("k")), QVariant(QStringLiteral("1")));
    QCOMPARE(values.value(QStringLiteral("g/j")), QVariant(QStringLiteral("unclosed\n")));
    QCOMPARE(values.size(), 2);
}

QTEST_GUILESS_MAIN(tst_SettingsFileFormat)
#include "tst_SettingsFileFormat.moc"
