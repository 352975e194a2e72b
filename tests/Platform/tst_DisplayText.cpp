#include <QTest>

#include "Platform/DisplayText.h"

using KelmControl::Platform::VisibleText;
using KelmControl::Platform::VisibleTextEscaped;

class tst_DisplayText : public QObject {
    Q_OBJECT
private slots:
    void visible_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << QStringLiteral("Studio A") << QStringLiteral("Studio A");
        QTest::newRow("umlaut kept") << QStringLiteral("Kabine Süd") << QStringLiteral("Kabine Süd");
        QTest::newRow("right-to-left override")
            << QStringLiteral("Booth\u202E1 A") << QStringLiteral("Booth<U+202E>1 A");
        QTest::newRow("isolate") << QStringLiteral("A\u2066B") << QStringLiteral("A<U+2066>B");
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
        QCOMPARE(VisibleTextEscaped(QStringLiteral("<b>X</b>\u202E")),
                 QStringLiteral("&lt;b&gt;X&lt;/b&gt;&lt;U+202E&gt;"));
    }
};

QTEST_APPLESS_MAIN(tst_DisplayText)
#include "tst_DisplayText.moc"
