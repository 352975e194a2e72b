/*
 * Checks a reader that takes integers and UTF-8 text from the front of a byte buffer, in a chosen
 * byte order. A successful read moves the position forward; a read that runs past the end or meets
 * invalid text returns an empty optional and leaves the position alone. Most tests therefore check
 * the unconsumed length along with the value. The text tests read the same bytes through fresh
 * readers, once as a view and once as a QString, and the validity table is also run against the
 * free function.
 */
#include <QTest>

#include "Platform/DataReader.h"

using namespace KelmControl::Platform;

namespace {

// The reader works on a view of the bytes and does not keep them alive, so the caller's array must
// outlive the returned reader.
DataReader ReaderOver(const QByteArray& bytes, ByteOrder order) {
    DataReader reader{QByteArrayView(bytes)};
    reader.SetByteOrder(order);
    return reader;
}

}  // namespace

class tst_DataReader : public QObject {
    Q_OBJECT

private slots:
    void bigEndianByDefault();
    void integers_data();
    void integers();
    void readsPastTheEndConsumeNothing_data();
    void readsPastTheEndConsumeNothing();
    void emptyReader();
    void text_data();
    void text();
    void utf8Validity_data();
    void utf8Validity();
};

void tst_DataReader::bigEndianByDefault() {
    const QByteArray bytes = QByteArray::fromHex("12 34");
    DataReader reader{QByteArrayView(bytes)};
    QCOMPARE(reader.GetByteOrder(), ByteOrder::BigEndian);
    // Big-endian puts 12 in the high half: 0x12 * 256 + 0x34 = 0x1234. Little-endian would give
    // 0x3412.
    QCOMPARE(reader.ReadUInt16(), std::optional<std::uint16_t>(0x1234));
}

void tst_DataReader::integers_data() {
    QTest::addColumn<ByteOrder>("order");
    QTest::addColumn<quint64>("u8");
    QTest::addColumn<quint64>("u16");
    QTest::addColumn<quint64>("u32");
    QTest::addColumn<quint64>("u64");
    // The bytes are read in turn as 1, 2, 4 and 8 bytes wide. The second and third, 02 03, make
    // 0x0302 here and 0x0203 in the big-endian row; the single byte is the same in both.
    QTest::newRow("little-endian") << ByteOrder::LittleEndian << 0x01ULL << 0x0302ULL
                                   << 0x07060504ULL << 0x0F0E0D0C0B0A0908ULL;
    QTest::newRow("big-endian") << ByteOrder::BigEndian << 0x01ULL << 0x0203ULL << 0x04050607ULL
                                << 0x08090A0B0C0D0E0FULL;
}

void tst_DataReader::integers() {
    QFETCH(ByteOrder, order);
    QFETCH(quint64, u8);
    QFETCH(quint64, u16);
    QFETCH(quint64, u32);
    QFETCH(quint64, u64);

    // The four integers take 1 + 2 + 4 + 8 = 15 bytes. The sixteenth, FF, is there to show that
    // the last wide read stopped in the right place.
    const QByteArray bytes = QByteArray::fromHex("01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F FF");
    auto reader = ReaderOver(bytes, order);
    QCOMPARE(reader.UnconsumedBufferLength(), 16u);
    QCOMPARE(reader.ReadByte().value(), u8);
    QCOMPARE(reader.ReadUInt16().value(), u16);
    QCOMPARE(reader.ReadUInt32().value(), u32);
    QCOMPARE(reader.ReadUInt64().value(), u64);
    QCOMPARE(reader.UnconsumedBufferLength(), 1u);
    QCOMPARE(reader.ReadByte().value(), 0xFFu);
    QCOMPARE(reader.UnconsumedBufferLength(), 0u);
    // With nothing left, a read reports this through an empty optional instead of throwing.
    QVERIFY(!reader.ReadByte().has_value());
}

// A positive width is an integer size in bytes; a negative one stands for a text read of that many
// bytes, so -5 asks for five. Each row is short by exactly one byte.
void tst_DataReader::readsPastTheEndConsumeNothing_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("width");
    QTest::newRow("u16 from 1") << 1 << 2;
    QTest::newRow("u32 from 3") << 3 << 4;
    QTest::newRow("u64 from 7") << 7 << 8;
    QTest::newRow("text 5 from 4") << 4 << -5;
}

void tst_DataReader::readsPastTheEndConsumeNothing() {
    QFETCH(int, size);
    QFETCH(int, width);

    // Filled with a letter so that the bytes are valid UTF-8: the text read can then fail for
    // length alone, and the final read of the whole buffer must succeed.
    const QByteArray bytes = QByteArray(size, 'a');
    auto reader = ReaderOver(bytes, ByteOrder::LittleEndian);
    bool failed = false;
    switch (width) {
        case 2:
            failed = !reader.ReadUInt16();
            break;
        case 4:
            failed = !reader.ReadUInt32();
            break;
        case 8:
            failed = !reader.ReadUInt64();
            break;
        default:
            failed = !reader.ReadUtf8(static_cast<std::size_t>(-width));
            break;
    }
    QVERIFY(failed);
    QCOMPARE(reader.UnconsumedBufferLength(), static_cast<std::size_t>(size));
    // What is there can still be read.
    QCOMPARE(reader.ReadUtf8(static_cast<std::size_t>(size)).value(),
             std::string_view(bytes.constData(), static_cast<std::size_t>(size)));
}

// A default-constructed reader acts like one over zero bytes. Asking for one byte fails, but
// asking for zero bytes succeeds with empty text.
void tst_DataReader::emptyReader() {
    DataReader reader;
    QCOMPARE(reader.UnconsumedBufferLength(), 0u);
    QVERIFY(!reader.ReadByte());
    QVERIFY(!reader.ReadUInt64());
    QVERIFY(!reader.ReadUtf8(1));
    QCOMPARE(reader.ReadUtf8(0).value(), std::string_view());
    QCOMPARE(reader.ReadString(0).value(), QString());
}

void tst_DataReader::text_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    // The length is given because a plain literal would end at the NUL. Of the 12 bytes the first
    // 8 are read, NUL included, which leaves "rest".
    QTest::newRow("ASCII with NUL")
        << QByteArray("QM Kelm\0rest", 12) << 8 << QString::fromUtf8("QM Kelm\0", 8);
    // The count is in bytes, not characters: 2 + 1 + 2 = 5 bytes give three characters.
    QTest::newRow("two-byte") << QByteArray("\xC3\xA9t\xC3\xA9") << 5 << QString::fromUtf8("été");
    // These four bytes are one character beyond U+FFFF, which a QString holds as two UTF-16 units.
    // The exclamation mark must stay unread.
    QTest::newRow("four-byte") << QByteArray("\xF0\x9F\x8E\xA4!") << 4
                               << QString::fromUtf8("\xF0\x9F\x8E\xA4");
}

void tst_DataReader::text() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(QString, text);

    auto viewReader = ReaderOver(bytes, ByteOrder::LittleEndian);
    const auto view = viewReader.ReadUtf8(static_cast<std::size_t>(count));
    QVERIFY(view.has_value());
    // A view into the buffer, not a copy.
    QCOMPARE(static_cast<const void*>(view->data()), static_cast<const void*>(bytes.constData()));
    QCOMPARE(viewReader.UnconsumedBufferLength(), static_cast<std::size_t>(bytes.size() - count));

    // A second reader, because the first has already moved past these bytes.
    auto stringReader = ReaderOver(bytes, ByteOrder::LittleEndian);
    QCOMPARE(stringReader.ReadString(static_cast<std::size_t>(count)).value(), text);
}

void tst_DataReader::utf8Validity_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("ASCII and NUL") << QByteArray("a\0b", 3) << true;
    // The valid rows from here on are the edges of what one, two, three and four bytes can encode,
    // along with the neighbours of the surrogate range, U+D7FF and U+E000.
    QTest::newRow("U+007F") << QByteArray("\x7F") << true;
    QTest::newRow("U+0080") << QByteArray("\xC2\x80") << true;
    QTest::newRow("U+07FF") << QByteArray("\xDF\xBF") << true;
    QTest::newRow("U+0800") << QByteArray("\xE0\xA0\x80") << true;
    QTest::newRow("U+D7FF") << QByteArray("\xED\x9F\xBF") << true;
    QTest::newRow("U+E000") << QByteArray("\xEE\x80\x80") << true;
    QTest::newRow("U+FFFF") << QByteArray("\xEF\xBF\xBF") << true;
    QTest::newRow("U+10000") << QByteArray("\xF0\x90\x80\x80") << true;
    QTest::newRow("U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << true;
    QTest::newRow("lone continuation") << QByteArray("\x80") << false;
    // Overlong forms spell a value in more bytes than it needs. C0 80 decodes to 0, which fits one
    // byte; accepting it would give NUL a second spelling.
    QTest::newRow("overlong NUL") << QByteArray("\xC0\x80") << false;
    QTest::newRow("overlong C1") << QByteArray("\xC1\xBF") << false;
    // E0 9F BF works out to 0x7FF, which fits two bytes, so the second byte after E0 must be at
    // least A0.
    QTest::newRow("overlong three-byte") << QByteArray("\xE0\x9F\xBF") << false;
    QTest::newRow("overlong four-byte") << QByteArray("\xF0\x8F\xBF\xBF") << false;
    // ED A0 80 works out to 0xD000 + 0x800 = 0xD800. Surrogates belong to UTF-16 and are not
    // allowed in UTF-8, so the second byte after ED may not exceed 9F.
    QTest::newRow("surrogate D800") << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("surrogate DFFF") << QByteArray("\xED\xBF\xBF") << false;
    // F4 90 80 80 works out to 0x100000 + 0x10000 = 0x110000, one past the last code point.
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::newRow("lead F5") << QByteArray("\xF5\x80\x80\x80") << false;
    QTest::newRow("lead F8") << QByteArray("\xF8\x88\x80\x80\x80") << false;
    QTest::newRow("lead FF") << QByteArray("\xFF") << false;
    // The lead byte promises one more byte than the buffer holds, so a validator must check the
    // remaining length before looking ahead.
    QTest::newRow("truncated two-byte") << QByteArray("a\xC3") << false;
    QTest::newRow("truncated four-byte") << QByteArray("\xF0\x9F\x8E") << false;
    QTest::newRow("bad continuation") << QByteArray("\xC3\x28") << false;
    // E2 asks for two continuation bytes. The first is fine, but 'x' is not one, so checking just
    // the first is not enough.
    QTest::newRow("ASCII after lead") << QByteArray("\xE2\x82x") << false;
}

void tst_DataReader::utf8Validity() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    QCOMPARE(IsValidUtf8(view), valid);

    auto reader = ReaderOver(bytes, ByteOrder::LittleEndian);
    // Reads the whole buffer, so a refusal here comes from the content and not from a lack of
    // bytes.
    const auto text = reader.ReadUtf8(view.size());
    QCOMPARE(text.has_value(), valid);
    // A rejected read consumes nothing.
    QCOMPARE(reader.UnconsumedBufferLength(), valid ? 0u : view.size());
    auto stringReader = ReaderOver(bytes, ByteOrder::LittleEndian);
    QCOMPARE(stringReader.ReadString(view.size()).has_value(), valid);
}

QTEST_GUILESS_MAIN(tst_DataReader)
#include "tst_DataReader.moc"
