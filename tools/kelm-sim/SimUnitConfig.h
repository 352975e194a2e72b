#pragma once

#include <QHostAddress>
#include <QString>
#include <chrono>
#include <cstdint>
#include <vector>

namespace KelmControl::Tools {

// What one simulated unit is and advertises.
struct SimUnitConfig {
    // The handle of the unit in the control input and the log.
    QString Name;
    QString InstanceName;
    QHostAddress Address;
    // Its own DNS-SD host name, without the domain.
    QString HostName;
    // "vid", or "mf" for units that name their maker the older way.
    QString VendorKey;
    QString VendorId;
    QString Model;
    int ModelUnderscores = 0;
    std::uint16_t FirmwareVersion = 0x0102;
    // The group reported in Info packets.
    QHostAddress Group;
    quint16 GroupPort = 0;
    // Where Status and Info packets go: the group, or unicast endpoints
    // (one per listening process on loopback, where a unicast datagram
    // reaches one socket only).
    struct Endpoint {
        QHostAddress Address;
        quint16 Port = 0;
    };
    std::vector<Endpoint> Reports;
    std::chrono::milliseconds Interval{100};
    bool Publish = true;
};

}  // namespace KelmControl::Tools
