#pragma once

#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

namespace KelmControl::Testing {

// A UDP port that was free a moment ago, as decimal text.
inline QString FreeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress);
    return QString::number(probe.localPort());
}

// Whether the port can be bound exclusively right now.
inline bool UdpPortIsFree(const QString& port) {
    QUdpSocket probe;
    return probe.bind(QHostAddress::AnyIPv4, port.toUShort(), QUdpSocket::DontShareAddress);
}

}  // namespace KelmControl::Testing
