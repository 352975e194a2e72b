#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "Model/MessageReceivedArgs.h"
#include "Platform/Event.h"
#include "Platform/HostName.h"
#include "Platform/OutputStream.h"

namespace KelmControl::Model {

// Where the units report: the group, the port (decimal text) and the names
// of the interfaces to join it on (none: every interface that can).
struct MulticastSettings {
    Platform::HostName group;
    QString port;
    QStringList interfaces;
};

// What the transport is doing now, for the operator.
struct TransportState {
    bool bound = false;
    // In use, or last tried.
    QString group;
    QString port;
    QStringList joinedInterfaces;
    // Every datagram received since the transport was made.
    std::uint64_t datagramsReceived = 0;
};

// The application's single UDP endpoint. Start, Stop and
// OnMulticastSettingsChanged are called from the UI thread and run one at a
// time in the order of the calls, each waiting for the one before.
class ICommunicator {
public:
    virtual ~ICommunicator() = default;
    // Binds and joins, with the settings its caller gives now. Never faults; a
    // failure is raised as OnError ("Can't create a network socket"). Does
    // nothing more while it is bound already.
    virtual QCoro::Task<> Start() = 0;
    // Faults unless started (a start that failed counts).
    virtual QCoro::Task<> Stop() = 0;
    // Faults when there is no socket or the platform refuses.
    virtual QCoro::Task<std::shared_ptr<Platform::IOutputStream>> GetOutputStreamFor(
        Platform::HostName remoteIp, QString remotePort) = 0;
    virtual QCoro::Task<> SendDatagram(QByteArray data,
                                       std::shared_ptr<Platform::IOutputStream> stream) = 0;
    // Raised on the delivery thread, one datagram at a time.
    virtual Platform::Event<MessageReceivedArgs>& OnDatagramReceived() = 0;
    virtual Platform::Event<QString>& OnError() = 0;
    // Stop, then Start with the settings its caller gives now.
    virtual QCoro::Task<> OnMulticastSettingsChanged() = 0;

    // Whether the socket is bound (UI thread).
    virtual bool IsRunning() const = 0;
    // Follows the machine's interfaces: joins those that appeared or came up,
    // leaves those that went, without touching the others (UI thread).
    virtual void RefreshMemberships() = 0;
    virtual TransportState State() const = 0;
};

}  // namespace KelmControl::Model
