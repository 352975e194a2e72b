/*
 * Pins down which texts count as a host name and how an accepted one is shown, stored and
 * compared. A text becomes an IPv4 address, an IPv6 address or a domain name, or it is refused.
 * Each accepted value has three texts: the raw one as given, one for display and a canonical one
 * that builds an equal value again. The tables feed both ways of creating a name, TryCreate and
 * the throwing constructor, and the last two tests cover IPv4 addresses as 32-bit numbers.
 */
#include <QTest>
#include <stdexcept>

#include "Platform/HostName.h"

using namespace KelmControl::Platform;

class tst_HostName : public QObject {
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void rejected_data();
    void rejected();
    void equality_data();
    void equality();
    void fromIpv4();
    void parseAndFormatIpv4();
};

// Display and canonical text differ only for domain names in this table: addresses are normalised
// in both, while a name keeps its case and trailing dot for display.
void tst_HostName::accepted_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<HostName::Kind>("kind");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("canonical");

    using K = HostName::Kind;
    QTest::newRow("IPv4") << "192.168.1.20" << K::Ipv4 << "192.168.1.20"
                          << "192.168.1.20";
    // Octets are decimal even with leading zeros: 050 is 50, not the 40 an octal reading would
    // give.
    QTest::newRow("IPv4 leading zeros") << "239.001.050.000" << K::Ipv4 << "239.1.50.0"
                                        << "239.1.50.0";
    QTest::newRow("IPv4 limits") << "255.255.255.255" << K::Ipv4 << "255.255.255.255"
                                 << "255.255.255.255";
    QTest::newRow("IPv4 zero") << "0.0.0.0" << K::Ipv4 << "0.0.0.0"
                               << "0.0.0.0";
    QTest::newRow("IPv6 loopback") << "::1" << K::Ipv6 << "::1"
                                   << "::1";
    // The long upper-case form shrinks to the lower-case one with the run of zero groups replaced
    // by "::".
    QTest::newRow("IPv6 compressed")
        << "FE80:0000:0000:0000:0000:0000:0000:0001" << K::Ipv6 << "fe80::1"
        << "fe80::1";
    QTest::newRow("IPv6 mapped IPv4") << "::ffff:10.0.0.1" << K::Ipv6 << "::ffff:10.0.0.1"
                                      << "::ffff:10.0.0.1";
    QTest::newRow("name") << "kelm-booth1.local" << K::DomainName << "kelm-booth1.local"
                          << "kelm-booth1.local";
    QTest::newRow("name mixed case") << "Kelm.Local" << K::DomainName << "Kelm.Local"
                                     << "kelm.local";
    // The final dot stays visible but is dropped from the canonical text, so both spellings
    // compare equal.
    QTest::newRow("name trailing dot") << "kelm.local." << K::DomainName << "kelm.local."
                                       << "kelm.local";
    QTest::newRow("single label") << "localhost" << K::DomainName << "localhost"
                                  << "localhost";
    QTest::newRow("underscore label") << "_sub.example" << K::DomainName << "_sub.example"
                                      << "_sub.example";
    // One letter in the last label is enough to make this a name; with digits only it would be an
    // IPv4 address.
    QTest::newRow("digits and letters") << "1.2.3.4a" << K::DomainName << "1.2.3.4a"
                                        << "1.2.3.4a";
    // The longest label accepted; the table of refused texts holds the one with 64.
    QTest::newRow("63-char label") << QString(63, u'a') + ".x" << K::DomainName
                                   << QString(63, u'a') + ".x" << QString(63, u'a') + ".x";
}

void tst_HostName::accepted() {
    QFETCH(QString, text);
    QFETCH(HostName::Kind, kind);
    QFETCH(QString, display);
    QFETCH(QString, canonical);

    const auto name = HostName::TryCreate(text);
    QVERIFY(name.has_value());
    QCOMPARE(name->Type(), kind);
    QCOMPARE(name->RawName(), text);
    QCOMPARE(name->DisplayName(), display);
    QCOMPARE(name->CanonicalName(), canonical);

    // The canonical text builds an equal value: what the settings store keeps
    // comes back as the same host name.
    const auto again = HostName::TryCreate(name->CanonicalName());
    QVERIFY(again.has_value());
    QVERIFY(*again == *name);

    // The constructor must agree with TryCreate on each accepted text.
    const HostName thrown(text);
    QVERIFY(thrown == *name);
}

// A text that fails as an address must not slip through as a domain name. This matters for the
// rows made of digits and dots, whose labels would pass by their characters alone.
void tst_HostName::rejected_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("dot") << ".";
    QTest::newRow("octet 256") << "192.168.1.256";
    // Refused for its four digits, although the value 0192 would fit an octet.
    QTest::newRow("four-digit octet") << "0192.168.1.1";
    QTest::newRow("three octets") << "192.168.1";
    QTest::newRow("five octets") << "1.2.3.4.5";
    QTest::newRow("empty octet") << "1..2.3";
    QTest::newRow("single number") << "3232235796";
    QTest::newRow("leading space") << " 10.0.0.1";
    QTest::newRow("trailing space") << "10.0.0.1 ";
    QTest::newRow("IPv6 too many groups") << "1:2:3:4:5:6:7:8:9";
    // Two gaps would leave open how many zero groups each one stands for.
    QTest::newRow("IPv6 two gaps") << "1::2::3";
    QTest::newRow("IPv6 bad digit") << "fe80::g";
    QTest::newRow("colon in name") << "kelm:local";
    QTest::newRow("empty label") << "kelm..local";
    QTest::newRow("leading dot") << ".kelm";
    QTest::newRow("hyphen first") << "-kelm.local";
    QTest::newRow("hyphen last") << "kelm-.local";
    QTest::newRow("space inside") << "kelm booth";
    QTest::newRow("non-ASCII") << QString::fromUtf8("kélm.local");
    QTest::newRow("64-char label") << QString(64, u'a') + ".x";
    // Each of the 126 letters becomes "a.", which makes 252 characters, and "ab" brings them to
    // 254. No label is longer than two characters, so only the total length can be the reason for
    // the refusal.
    QTest::newRow("254 chars") << QString(126, u'a').replace(u'a', QStringLiteral("a.")) + "ab";
    QTest::newRow("slash") << "kelm/local";
}

void tst_HostName::rejected() {
    QFETCH(QString, text);
    QVERIFY(!HostName::TryCreate(text).has_value());
    // The same texts make the constructor throw, so a caller with unchecked input has to use
    // TryCreate or catch.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, HostName{text});
}

void tst_HostName::equality_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same IPv4") << "10.0.0.1"
                               << "10.0.0.1" << true;
    QTest::newRow("IPv4 forms") << "10.0.0.1"
                                << "010.000.000.001" << true;
    QTest::newRow("different IPv4") << "10.0.0.1"
                                    << "10.0.0.2" << false;
    QTest::newRow("IPv6 forms") << "fe80::1"
                                << "FE80:0:0:0:0:0:0:1" << true;
    QTest::newRow("name case") << "Kelm.Local"
                               << "kelm.local" << true;
    QTest::newRow("name trailing dot") << "kelm.local."
                                       << "kelm.local" << true;
    QTest::newRow("different names") << "kelm1.local"
                                     << "kelm2.local" << false;
    QTest::newRow("IPv4 and mapped IPv6") << "10.0.0.1"
                                          << "::ffff:10.0.0.1" << false;
    QTest::newRow("IPv4 and name") << "10.0.0.1"
                                   << "localhost" << false;
}

void tst_HostName::equality() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, equal);
    // The constructor throws on a refused text, so both columns may hold only valid names.
    const HostName x(a);
    const HostName y(b);
    QCOMPARE(x.IsEqual(y), equal);
    // Asked in both directions, since equality has to be symmetric.
    QCOMPARE(y.IsEqual(x), equal);
    QCOMPARE(x == y, equal);
}

void tst_HostName::fromIpv4() {
    // The first octet is the highest byte: EF, FE, 32 and 7B are 239, 254, 50 and 123.
    const HostName name = HostName::FromIpv4(0xEFFE327B);
    QCOMPARE(name.Type(), HostName::Kind::Ipv4);
    QCOMPARE(name.DisplayName(), QStringLiteral("239.254.50.123"));
    // There was no typed text to keep, so the raw name is the formatted address.
    QCOMPARE(name.RawName(), QStringLiteral("239.254.50.123"));
    QCOMPARE(name.CanonicalName(), QStringLiteral("239.254.50.123"));
    QCOMPARE(name.Ipv4Address(), 0xEFFE327Bu);
    QVERIFY(name == HostName(QStringLiteral("239.254.50.123")));
}

void tst_HostName::parseAndFormatIpv4() {
    QCOMPARE(ParseIpv4(QStringLiteral("1.2.3.4")), std::optional<std::uint32_t>(0x01020304));
    QCOMPARE(ParseIpv4(QStringLiteral("255.0.0.1")), std::optional<std::uint32_t>(0xFF000001));
    // Signs are refused, though a general number parser would read "+4" as 4.
    QVERIFY(!ParseIpv4(QStringLiteral("1.2.3.-4")));
    QVERIFY(!ParseIpv4(QStringLiteral("1.2.3.+4")));
    QCOMPARE(FormatIpv4(0), QStringLiteral("0.0.0.0"));
    // Bytes 0A, 4D, 00 and 05 give 10, 77, 0 and 5, written without leading zeros.
    QCOMPARE(FormatIpv4(0x0A4D0005), QStringLiteral("10.77.0.5"));
}

QTEST_GUILESS_MAIN(tst_HostName)
#include "tst_HostName.moc"
