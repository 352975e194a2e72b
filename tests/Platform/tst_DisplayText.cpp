/*
 * Checks that characters which are invisible or change the layout are shown as <U+XXXX> marks
 * while ordinary text is left alone, and that the escaped and tooltip forms display markup as
 * plain characters.
 */
#include <QTest>
#include <QTextDocument>

#include "Platform/DisplayText.h"

using KelmControl::Platform::VisibleText;
using KelmControl::Platform::VisibleTextEscaped;
using KelmControl::Platform::VisibleToolTip;

class tst_DisplayText : public QObject {
    Q_OBJECT
private slots:
    void visible_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << QStringLiteral("Studio A") << QStringLiteral("Studio A");
        QTest::newRow("umlaut kept") << QStringLiteral("Kabine Süd") << QStringLiteral("Kabine Süd");
        // The override would make the text after it display in reverse, so the mark takes its
        // place.
        QTest::newRow("right-to-left override")
            << QStringLiteral("Booth\u202E1 A") << QStringLiteral("Booth<U+202E>1 A");
        QTest::newRow("isolate") << QStringLiteral("A\u2066B") << QStringLiteral("A<U+2066>B");
        // Code points are padded to four hex digits: a newline, 0xA, becomes <U+000A>.
        QTest::newRow("newline") << QStringLiteral("A\nB") << QStringLiteral("A<U+000A>B");
        QTest::newRow("zero width") << QStringLiteral("A\u200BB") << QStringLiteral("A<U+200B>B");
        QTest::newRow("markup stays text")
            << QStringLiteral("<img src='/dev/zero'>") << QStringLiteral("<img src='/dev/zero'>");
    }
    void visible() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(VisibleText(in), out);
    }
    void escapedForRichText() {
        // The mark's own angle brackets come out escaped as well, so rich text shows the mark and
        // does not read it as a tag.
        QCOMPARE(VisibleTextEscaped(QStringLiteral("<b>X</b>\u202E")),
                 QStringLiteral("&lt;b&gt;X&lt;/b&gt;&lt;U+202E&gt;"));
    }
    // A tooltip is read as rich text only when it looks like markup; the
    // wrapped form always does, so entities show as the characters they stand for.
    void toolTipShowsTheTextAsWritten() {
        const QString tip = VisibleToolTip(QStringLiteral("Tom & Jerry <b>"));
        QVERIFY(Qt::mightBeRichText(tip));
        QTextDocument document;
        // Rendering the tip and reading it back as plain text shows what a user would see.
        document.setHtml(tip);
        QCOMPARE(document.toPlainText(), QStringLiteral("Tom & Jerry <b>"));
    }
};

QTEST_MAIN(tst_DisplayText)
#include "tst_DisplayText.moc"
