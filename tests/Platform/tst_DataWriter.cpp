#include <QCoroTask>
#include <QTest>
#include <stdexcept>
#include <vector>

#include "Platform/DataWriter.h"
#include "support/RecordingStream.h"
#include "support/TaskWaiting.h"

using namespace KelmControl::Platform;

using KelmControl::Testing::RecordingStream;

class tst_DataWriter : public QObject {
    Q_OBJECT

private slots:
    void bigEndianByDefault();
    void integers_data();
    void integers();
    void text();
    void storeSendsOneDatagram();
    void storeWithoutStreamFaults();
    void refusedStoreFaultsAndEmpties();
    void flush();
};

void tst_DataWriter::bigEndianByDefault() {
    DataWriter writer;
    QCOMPARE(writer.GetByteOrder(), ByteOrder::BigEndian);
    writer.WriteUInt16(0x1234);
    // The high byte goes first without any call to SetByteOrder.
    QCOMPARE(writer.BufferBytes().toHex(' '), QByteArray("12 34"));
}

void tst_DataWriter::integers_data() {
    QTest::addColumn<ByteOrder>("order");
    QTest::addColumn<QByteArray>("image");
    // The image is the 1, 2, 4 and 8 byte values one after another with no padding, 15 bytes in
    // all. Byte order turns each value round by itself and does not change their sequence.
    QTest::newRow("little-endian") << ByteOrder::LittleEndian
                                   << QByteArray::fromHex(
                                          "01"                         // u8
                                          "03 02"                      // u16, low first
                                          "07 06 05 04"                // u32
                                          "0F 0E 0D 0C 0B 0A 09 08");  // u64
    QTest::newRow("big-endian") << ByteOrder::BigEndian
                                << QByteArray::fromHex(
                                       "01"                         // u8
                                       "02 03"                      // u16
                                       "04 05 06 07"                // u32
                                       "08 09 0A 0B 0C 0D 0E 0F");  // u64
}

void tst_DataWriter::integers() {
    QFETCH(ByteOrder, order);
    QFETCH(QByteArray, image);
    DataWriter writer;
    writer.SetByteOrder(order);
    writer.WriteByte(0x01);
    writer.WriteUInt16(0x0203);
    writer.WriteUInt32(0x04050607);
    writer.WriteUInt64(0x08090A0B0C0D0E0FULL);
    QCOMPARE(writer.UnstoredBufferLength(), 15u);
    QCOMPARE(writer.BufferBytes().toHex(' '), image.toHex(' '));
    QCOMPARE(writer.Buffer().size(), 15u);
}

void tst_DataWriter::text() {
    DataWriter writer;
    // The return value counts bytes written. The explicit length of 8 makes the NUL part of the
    // text, and it is written like any other byte.
    QCOMPARE(writer.WriteUtf8(std::string_view("QM Kelm\0", 8)), 8u);
    // One character in the QString becomes two bytes, C3 A9, so the result differs from the
    // string's own length.
    QCOMPARE(writer.WriteString(QString::fromUtf8("é")), 2u);
    QCOMPARE(writer.WriteString(QString()), 0u);
    // No length prefix, no terminator.
    QCOMPARE(writer.BufferBytes().toHex(' '),
             QByteArray::fromHex("51 4D 20 4B 65 6C 6D 00 C3 A9").toHex(' '));
    // Discards what was written without sending it; this writer has no stream.
    writer.Clear();
    QCOMPARE(writer.UnstoredBufferLength(), 0u);
}

void tst_DataWriter::storeSendsOneDatagram() {
    auto stream = std::make_shared<RecordingStream>();
    DataWriter writer(stream);
    writer.SetByteOrder(ByteOrder::LittleEndian);
    writer.WriteUInt32(0x04030201);
    writer.WriteUInt16(0x0605);
    QCOMPARE(QCoro::waitFor(writer.StoreAsync()), 6u);
    QCOMPARE(writer.UnstoredBufferLength(), 0u);

    writer.WriteByte(0x07);
    QCOMPARE(QCoro::waitFor(writer.StoreAsync()), 1u);

    QCOMPARE(stream->Sent().size(), qsizetype(2));
    QCOMPARE(stream->Sent()[0].toHex(' '), QByteArray("01 02 03 04 05 06"));
    QCOMPARE(stream->Sent()[1].toHex(' '), QByteArray("07"));
}

void tst_DataWriter::storeWithoutStreamFaults() {
    DataWriter writer;
    writer.WriteByte(1);
    QVERIFY(KelmControl::Testing::FaultOf(writer.StoreAsync()));
    // The byte is dropped even though there was nowhere to send it, as with a stream that refuses.
    QCOMPARE(writer.UnstoredBufferLength(), 0u);
    QVERIFY(KelmControl::Testing::FaultOf(writer.FlushAsync()));
}

void tst_DataWriter::refusedStoreFaultsAndEmpties() {
    auto stream = std::make_shared<RecordingStream>();
    stream->SetFailing(true);
    DataWriter writer(stream);
    writer.WriteUInt16(0xBEEF);
    QVERIFY(KelmControl::Testing::FaultOf(writer.StoreAsync()));
    QCOMPARE(writer.UnstoredBufferLength(), 0u);

    // The next store starts from an empty buffer, not behind the refused bytes.
    stream->SetFailing(false);
    writer.WriteByte(0x01);
    QCOMPARE(QCoro::waitFor(writer.StoreAsync()), 1u);
    QCOMPARE(stream->Sent().size(), qsizetype(1));
    QCOMPARE(stream->Sent()[0].toHex(' '), QByteArray("01"));
}

void tst_DataWriter::flush() {
    auto stream = std::make_shared<RecordingStream>();
    DataWriter writer(stream);
    writer.WriteByte(1);
    QCoro::waitFor(writer.FlushAsync());
    QCOMPARE(stream->Flushes(), 1);
    // Flushing does not send what is buffered.
    QVERIFY(stream->Sent().isEmpty());
    QCOMPARE(writer.UnstoredBufferLength(), 1u);
}

QTEST_GUILESS_MAIN(tst_DataWriter)
#include "tst_DataWriter.moc"
