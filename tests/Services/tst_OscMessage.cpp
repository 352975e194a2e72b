#include <QTest>

#include "Services/OscMessage.h"

using namespace KelmControl::Services;

namespace {

// The ending zero is added before the length is looked at, so a text of four characters grows to
// eight bytes, and ",i" becomes four.
QByteArray Padded(QByteArray text) {
    text.append('\0');
    while (text.size() % 4 != 0) text.append('\0');
    return text;
}

QByteArray Int32(qint32 v) {
    QByteArray b(4, '\0');
    // The highest byte comes first: the shift runs 24, 16, 8, 0. The unsigned cast gives negative
    // numbers their two's complement bytes.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((quint32(v) >> (24 - 8 * i)) & 0xFF);
    return b;
}

QByteArray Bundle(const QList<QByteArray>& elements) {
    // The padded "#bundle" takes eight bytes and the time tag another eight; a tag of 1 means
    // "immediately" in OSC.
    QByteArray b = Padded("#bundle") + QByteArray(7, '\0') + QByteArray(1, '\1');
    for (const auto& e : elements) b += Int32(static_cast<qint32>(e.size())) + e;
    return b;
}

}  // namespace

class tst_OscMessage : public QObject {
    Q_OBJECT

private slots:
    // The wire image follows OSC 1.0: padded address, padded type tags,
    // big-endian arguments.
    void encodesTheWireImage() {
        // The address has 16 characters and so takes 20 bytes with its zeros; tags and argument
        // add four each, 28 in all.
        const OscMessage message{QStringLiteral("/kelm/A/talkback"), "i", {1}};
        QCOMPARE(message.Encode(), Padded("/kelm/A/talkback") + Padded(",i") + Int32(1));
    }

    void roundTrips() {
        const OscMessage message{
            QStringLiteral("/kelm/Booth_1/gain_db"), "fsi", {5.5f, QStringLiteral("mic"), -3}};
        const auto decoded = OscMessage::Decode(message.Encode());
        QVERIFY(std::holds_alternative<std::vector<OscMessage>>(decoded));
        const auto& messages = std::get<std::vector<OscMessage>>(decoded);
        QCOMPARE(messages.size(), 1u);
        QCOMPARE(messages[0].Path, message.Path);
        // The comma that opens the tags on the wire is not part of Types.
        QCOMPARE(messages[0].Types, QByteArray("fsi"));
        QCOMPARE(messages[0].Arguments[0].toFloat(), 5.5f);
        QCOMPARE(messages[0].Arguments[1].toString(), QStringLiteral("mic"));
        QCOMPARE(messages[0].Arguments[2].toInt(), -3);
    }

    // Replies go out as one bundle: "#bundle", the time tag "immediately",
    // then each message after its size.
    void encodesBundles() {
        const OscMessage a{QStringLiteral("/a"), "i", {1}};
        const OscMessage b{QStringLiteral("/b"), "s", {QStringLiteral("on")}};
        QCOMPARE(OscMessage::EncodeBundle({a, b}), Bundle({a.Encode(), b.Encode()}));
        const auto decoded = OscMessage::Decode(OscMessage::EncodeBundle({a, b}));
        const auto& messages = std::get<std::vector<OscMessage>>(decoded);
        QCOMPARE(messages.size(), 2u);
        QCOMPARE(messages[1].Path, QStringLiteral("/b"));
        QCOMPARE(messages[1].Arguments[0].toString(), QStringLiteral("on"));
    }

    // A bundle's messages come out in order, nested bundles flattened.
    void bundlesAreFlattened() {
        const QByteArray a = OscMessage{QStringLiteral("/a"), "i", {1}}.Encode();
        const QByteArray b = OscMessage{QStringLiteral("/b"), "", {}}.Encode();
        const QByteArray c = OscMessage{QStringLiteral("/c"), "s", {QStringLiteral("x")}}.Encode();
        const auto decoded = OscMessage::Decode(Bundle({a, Bundle({b, c})}));
        QVERIFY(std::holds_alternative<std::vector<OscMessage>>(decoded));
        const auto& messages = std::get<std::vector<OscMessage>>(decoded);
        QCOMPARE(messages.size(), 3u);
        QCOMPARE(messages[0].Path, QStringLiteral("/a"));
        QCOMPARE(messages[1].Path, QStringLiteral("/b"));
        QCOMPARE(messages[2].Path, QStringLiteral("/c"));
    }

    void malformedDatagramsAreRefused_data() {
        QTest::addColumn<QByteArray>("datagram");
        // 20 bytes: 12 for the address, 4 for the tags and 4 for the number.
        const QByteArray good = OscMessage{QStringLiteral("/kelm/list"), "i", {7}}.Encode();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not OSC") << QByteArray("hello world\n");
        QTest::newRow("argument cut off") << good.left(good.size() - 2);
        QTest::newRow("address not terminated") << QByteArray("/kelm");
        // The element's size still says 20, but only 16 of its bytes are left.
        QTest::newRow("bundle element too long") << Bundle({good}).left(Bundle({good}).size() - 4);
        // All three bytes are there; the size is refused because it is not a multiple of four.
        QTest::newRow("bundle element of odd size")
            << (Padded("#bundle") + QByteArray(8, '\0') + Int32(3) + QByteArray("abc"));
        QByteArray deep = good;
        // Six bundles around one valid message: the depth alone is wrong, while the two levels of
        // the flattening test are accepted.
        for (int i = 0; i < 6; ++i) deep = Bundle({deep});
        QTest::newRow("bundles nested too deep") << deep;
    }

    void malformedDatagramsAreRefused() {
        QFETCH(QByteArray, datagram);
        QVERIFY(std::holds_alternative<QString>(OscMessage::Decode(datagram)));
    }
};

QTEST_GUILESS_MAIN(tst_OscMessage)
#include "tst_OscMessage.moc"
