#pragma once

#include <QByteArray>
#include <QNetworkDatagram>
#include <QString>
#include <QThread>
#include <QUdpSocket>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "Platform/DataReader.h"

namespace KelmControl::Testing {

// A received datagram as its handler saw it, copied out for the test thread.
struct UdpReceived {
    QByteArray bytes;
    std::size_t unconsumed = 0;
    Platform::ByteOrder order = Platform::ByteOrder::LittleEndian;
    // The first two bytes read as one word, when asked for and there were two.
    std::optional<std::uint16_t> firstWord;
    QString localAddress;
    QString remoteAddress;
    QString remotePort;
    void* sender = nullptr;
    QThread* thread = nullptr;
};

// Copies what a receive handler is given (a socket's or a communicator's
// arguments), reading the whole datagram on the handler's thread. With
// wordFirst the first two bytes go through ReadUInt16, in the reader's order.
template <typename Args>
UdpReceived CopyUdpReceived(void* sender, const Args& args, bool wordFirst = false) {
    UdpReceived entry;
    entry.unconsumed = args.reader.UnconsumedBufferLength();
    entry.order = args.reader.GetByteOrder();
    if (wordFirst && entry.unconsumed >= 2) {
        entry.firstWord = args.reader.ReadUInt16();
        const auto low = static_cast<char>(*entry.firstWord & 0xFF);
        const auto high = static_cast<char>(*entry.firstWord >> 8);
        const bool little = entry.order == Platform::ByteOrder::LittleEndian;
        entry.bytes.append(little ? low : high);
        entry.bytes.append(little ? high : low);
    }
    while (const auto byte = args.reader.ReadByte()) entry.bytes.append(static_cast<char>(*byte));
    entry.localAddress = args.localAddress.DisplayName();
    entry.remoteAddress = args.remoteAddress.DisplayName();
    entry.remotePort = args.remotePort;
    entry.sender = sender;
    entry.thread = QThread::currentThread();
    return entry;
}

// The next datagram on the socket, waiting up to five seconds for one to
// arrive; an invalid one when none came.
inline QNetworkDatagram ReceiveUdpDatagram(QUdpSocket& socket) {
    if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(5000)) return {};
    return socket.receiveDatagram();
}

// Datagram contents in which neighbouring bytes differ.
inline QByteArray UdpPattern(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

}  // namespace KelmControl::Testing
