#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>

#include "Model/MessageReceivedArgs.h"
#include "Platform/Event.h"
#include "Platform/HostName.h"
#include "Platform/OutputStream.h"

namespace KelmControl::Model {

// The application's single UDP endpoint.
class ICommunicator {
public:
    virtual ~ICommunicator() = default;
    // Never faults; a failure is raised as OnError ("Can't create a network socket").
    virtual QCoro::Task<> Start() = 0;
    // Faults when there is no socket.
    virtual QCoro::Task<> Stop() = 0;
    // Faults when there is no socket or the platform refuses.
    virtual QCoro::Task<std::shared_ptr<Platform::IOutputStream>> GetOutputStreamFor(
        Platform::HostName remoteIp, QString remotePort) = 0;
    virtual QCoro::Task<> SendDatagram(QByteArray data,
                                       std::shared_ptr<Platform::IOutputStream> stream) = 0;
    // Raised on the delivery thread, one datagram at a time.
    virtual Platform::Event<MessageReceivedArgs>& OnDatagramReceived() = 0;
    virtual Platform::Event<QString>& OnError() = 0;
    // Stop, then Start with the current settings.
    virtual QCoro::Task<> OnMulticastSettingsChanged() = 0;
};

}  // namespace KelmControl::Model
