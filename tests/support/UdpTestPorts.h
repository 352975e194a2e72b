#pragma once

#include <QHostAddress>
#include <QRandomGenerator>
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

// A loopback address picked at random for a simulated unit, so that tests
// side by side seldom want the same unit port; a caller whose unit cannot
// bind it tries another.
inline QString RandomLoopbackAddress() {
    auto* random = QRandomGenerator::global();
    return QStringLiteral("127.%1.%2.%3")
        .arg(QString::number(random->bounded(180, 240)), QString::number(random->bounded(1, 250)),
             QString::number(random->bounded(1, 250)));
}

}  // namespace KelmControl::Testing
