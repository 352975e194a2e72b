/*
 * Checks a string comparison that follows the default locale, for ordering names as a reader
 * expects. Each row names a locale, two strings and the expected sign; the test makes that locale
 * the default and then compares in both directions.
 */
#include <QLocale>
#include <QTest>

#include "Platform/Culture.h"

using KelmControl::Platform::Culture;

class tst_Culture : public QObject {
    Q_OBJECT

private slots:
    // The default locale is shared by the whole process, so it is put back after each row.
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void compare_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        const QLocale c = QLocale::c();
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale german(QLocale::German, QLocale::Germany);
        const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
        // Under C, code points would put every capital first.
        QTest::newRow("C: Booth B before commentary 2") << c << "Booth B" << "commentary 2" << -1;
        QTest::newRow("C: commentary 2 before Studio A") << c << "commentary 2" << "Studio A" << -1;
        QTest::newRow("C: accents by letter") << c << "Éclair" << "Foyer" << -1;
        // Character by character "10" would come before "2", because '1' sorts below '2'; digits
        // must be compared as a number.
        QTest::newRow("C: numbers by value") << c << "Booth 2" << "Booth 10" << -1;
        QTest::newRow("en: alpha before Beta") << english << "alpha" << "Beta" << -1;
        QTest::newRow("en: Beta before gamma") << english << "Beta" << "gamma" << -1;
        QTest::newRow("en: numbers by value") << english << "Unit 9" << "unit 10" << -1;
        // Strings that differ in case alone must not compare equal, which gives them a fixed
        // order.
        QTest::newRow("en: case only is still ordered") << english << "studio" << "Studio" << -1;
        QTest::newRow("en: identical") << english << "Booth" << "Booth" << 0;
        QTest::newRow("de: umlaut with its letter") << german << "Ölhafen" << "Pult" << -1;
        // The locale's own order, not English's: Swedish puts Ö after Z.
        QTest::newRow("sv: Ö after Z") << swedish << "Ölhafen" << "Zon" << 1;
    }
    void compare() {
        QFETCH(QLocale, locale);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        QLocale::setDefault(locale);
        const int forward = Culture::Compare(a, b);
        const int backward = Culture::Compare(b, a);
        // Just the sign is specified, so any result is reduced to -1, 0 or 1: a 7 gives 1 - 0 = 1
        // and a -3 gives 0 - 1 = -1.
        QCOMPARE((forward > 0) - (forward < 0), sign);
        // Swapping the arguments must flip the sign; a sort relies on that.
        QCOMPARE((backward > 0) - (backward < 0), -sign);
    }
};

QTEST_GUILESS_MAIN(tst_Culture)
#include "tst_Culture.moc"
