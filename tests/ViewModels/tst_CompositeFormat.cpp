/*
 * Runs a table of format strings with numbered items in braces through FormatComposite and
 * compares the results. The rows cover filling in, escaped braces, alignment and missing
 * arguments. Items that cannot be read stay in the text as written, so no row expects an error.
 */
#include <QTest>

#include "Platform/CompositeFormat.h"

using KelmControl::Platform::FormatComposite;

class tst_CompositeFormat : public QObject {
    Q_OBJECT

private slots:
    void formats_data();
    void formats();
};

void tst_CompositeFormat::formats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");

    const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("plain text") << "no items" << abc << "no items";
    QTest::newRow("empty format") << "" << abc << "";
    QTest::newRow("in order") << "{0}-{1}-{2}" << abc << "a-b-c";
    QTest::newRow("reordered and repeated") << "{2}{0}{2}" << abc << "cac";
    QTest::newRow("seven placeholders")
        << "{0}:{1} {2}:{3} {4} {5} {6}"
        << QStringList{"10.0.0.1", "41161", "239.1.2.3", "6111", "unit.local", "M1", "v1.2"}
        << "10.0.0.1:41161 239.1.2.3:6111 unit.local M1 v1.2";
    QTest::newRow("units found") << "Units found: {0}" << QStringList{"3"} << "Units found: 3";
    // A doubled brace gives one literal brace, so {{{0}}} is a brace, the item and a brace.
    QTest::newRow("escaped braces") << "{{0}} {{{0}}}" << abc << "{0} {a}";
    QTest::newRow("null argument is empty") << "[{0}]" << QStringList{QString()} << "[]";
    // Index 3 asks for a fourth argument where there are three.
    QTest::newRow("missing argument is empty") << "[{3}]" << abc << "[]";
    // A positive width pads on the left and a negative one on the right; width 3 adds two blanks
    // to a.
    QTest::newRow("right aligned") << "[{0,3}]" << abc << "[  a]";
    QTest::newRow("left aligned") << "[{0,-3}]" << abc << "[a  ]";
    QTest::newRow("format part ignored") << "[{1:X4}]" << abc << "[b]";
    // Blanks around the numbers are skipped: index 1 in width 2 gives one blank and b.
    QTest::newRow("spaces inside item") << "[{ 1 , 2 }]" << abc << "[ b]";
    QTest::newRow("stray closing brace kept") << "a}b" << abc << "a}b";
    QTest::newRow("unclosed item kept") << "x{0" << abc << "x{0";
    QTest::newRow("no index kept") << "{}{x}" << abc << "{}{x}";
    // This width is too large for a 32-bit integer.
    QTest::newRow("huge alignment kept") << "{0,99999999999}" << abc << "{0,99999999999}";
    QTest::newRow("non-ASCII text") << "Gerät {0}" << QStringList{"Straße"} << "Gerät Straße";
}

void tst_CompositeFormat::formats() {
    QFETCH(QString, format);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QCOMPARE(FormatComposite(format, args), expected);
}

QTEST_GUILESS_MAIN(tst_CompositeFormat)
#include "tst_CompositeFormat.moc"
