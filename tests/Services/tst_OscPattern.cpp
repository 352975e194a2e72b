#include <QTest>

#include "Services/OscPattern.h"

using namespace KelmControl::Services;

class tst_OscPattern : public QObject {
    Q_OBJECT

private slots:
    void matches_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("literal") << "Booth_1" << "Booth_1" << true;
        QTest::newRow("literal is case-sensitive") << "booth_1" << "Booth_1" << false;
        QTest::newRow("literal is whole") << "Booth" << "Booth_1" << false;
        QTest::newRow("? one character") << "Booth_?" << "Booth_7" << true;
        QTest::newRow("? not none") << "Booth_?" << "Booth_" << false;
        QTest::newRow("? not two") << "Booth_?" << "Booth_12" << false;
        QTest::newRow("* anything") << "*" << "Booth_1" << true;
        QTest::newRow("* nothing") << "Booth*" << "Booth" << true;
        QTest::newRow("* in the middle") << "B*_1" << "Booth_1" << true;
        QTest::newRow("* needs the rest") << "B*_2" << "Booth_1" << false;
        QTest::newRow("two stars") << "*oo*1" << "Booth_1" << true;
        QTest::newRow("star backtracks") << "*a*b" << "aaab" << true;
        QTest::newRow("star cannot invent") << "*a*b" << "aaaa" << false;
        QTest::newRow("[list]") << "Booth_[123]" << "Booth_2" << true;
        QTest::newRow("[list] miss") << "Booth_[123]" << "Booth_4" << false;
        QTest::newRow("[range]") << "Booth_[1-3]" << "Booth_3" << true;
        QTest::newRow("[range] miss") << "Booth_[1-3]" << "Booth_4" << false;
        QTest::newRow("[!negated]") << "Booth_[!1-3]" << "Booth_4" << true;
        QTest::newRow("[!negated] miss") << "Booth_[!1-3]" << "Booth_2" << false;
        QTest::newRow("[-] a minus last is itself") << "a[b-]c" << "a-c" << true;
        QTest::newRow("[-] first is itself") << "a[-b]c" << "a-c" << true;
        QTest::newRow("[] one character only") << "[ab]" << "ab" << false;
        QTest::newRow("{words}") << "{talkback,program}" << "program" << true;
        QTest::newRow("{words} miss") << "{talkback,program}" << "gain_db" << false;
        QTest::newRow("{words} then more") << "{talk,pro}*" << "program_mode" << true;
        QTest::newRow("{words} prefix only") << "{talk,talkback}" << "talkback" << true;
        QTest::newRow("{} with an empty word") << "gain{,_db}" << "gain" << true;
        QTest::newRow("all together") << "?oo*_[0-9]{,x}" << "Booth_1" << true;
        QTest::newRow("id with dots and colon") << "10.0.0.*:41161" << "10.0.0.2:41161" << true;
        QTest::newRow("unclosed [ matches nothing") << "Booth_[1" << "Booth_[1" << false;
        QTest::newRow("unclosed { matches nothing") << "{a,b" << "a" << false;
        QTest::newRow("stray ] matches nothing") << "a]" << "a]" << false;
        QTest::newRow("nested { matches nothing") << "{a,{b}}" << "b" << false;
    }

    void matches() {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        QCOMPARE(OscPattern::Matches(pattern, text), matches);
    }

    void tellsPatternsFromNames_data() {
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("pattern");
        QTest::addColumn<bool>("wellFormed");
        QTest::newRow("name") << "Booth_1" << false << true;
        QTest::newRow("id") << "10.0.0.1:41161" << false << true;
        QTest::newRow("star") << "*" << true << true;
        QTest::newRow("set") << "[ab]" << true << true;
        QTest::newRow("words") << "{a,b}" << true << true;
        QTest::newRow("open set") << "[ab" << true << false;
        QTest::newRow("close only") << "ab}" << true << false;
    }

    void tellsPatternsFromNames() {
        QFETCH(QString, part);
        QFETCH(bool, pattern);
        QFETCH(bool, wellFormed);
        QCOMPARE(OscPattern::IsPattern(part), pattern);
        QCOMPARE(OscPattern::IsWellFormed(part), wellFormed);
    }

    // Many stars against a long text that fails at its end: each position is
    // tried once, so this ends rather than backtracking without bound.
    void manyStarsEnd() {
        const QString pattern = QStringLiteral("*a").repeated(30) + u'b';
        QVERIFY(!OscPattern::Matches(pattern, QString(200, u'a')));
        QVERIFY(OscPattern::Matches(pattern, QString(200, u'a') + u'b'));
    }
};

QTEST_GUILESS_MAIN(tst_OscPattern)
#include "tst_OscPattern.moc"
