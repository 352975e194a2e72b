#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>
#include <cstdio>

namespace KelmControl::Tools {

// Writes one JSON line per received datagram, flushed at once, so that a test
// reading the output sees exactly what the application sent and when.
class JsonPacketLog {
public:
    explicit JsonPacketLog(std::FILE* out = stdout);

    void Write(const QString& unit, const QHostAddress& sender, quint16 senderPort,
               const QByteArray& datagram);

    // The line's fields without the unit, sender and time: command, length,
    // bytes, and for SetControl and Status the payload's validity and settings.
    static QJsonObject Describe(const QByteArray& datagram);

private:
    std::FILE* m_out;
    QElapsedTimer m_clock;
};

}  // namespace KelmControl::Tools
