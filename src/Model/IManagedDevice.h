#pragma once

#include <QCoroTask>
#include <cstdint>
#include <memory>

#include "Model/IDevice.h"
#include "Platform/DataReader.h"
#include "Platform/OutputStream.h"

namespace KelmControl::Model {

// A connection as the device manager drives it.
class IManagedDevice : public virtual IDevice {
public:
    // Once per second on the UI thread, with the tick taken at the start of the timer tick.
    virtual QCoro::Task<bool> CheckAlive(std::uint32_t tickNow) = 0;
    // On the delivery thread; the reader stands at the first byte, little-endian.
    virtual void OnDatagramReceived(Platform::DataReader& reader) = 0;
    virtual void SetStream(std::shared_ptr<Platform::IOutputStream> stream) = 0;
};

}  // namespace KelmControl::Model
