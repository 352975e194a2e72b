/*
 * Puts the device manager, the network monitor and the device class to work in one process,
 * without sockets or waiting. A target first calls Open, which reports a discovery record to the
 * monitor and then creates the device through the manager. After that, Deliver raises a datagram
 * event in the caller's thread, so its effects can be checked as soon as the call returns. A
 * failed Check traps, which the fuzzer sees as a crash.
 */
#pragma once

// The engine wired as the composition root wires it, with the transport, the
// timer and the discovery source replaced by stand-ins that complete at once,
// so that one fuzz input runs the real receive path synchronously.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "Model/ICommunicator.h"
#include "Model/IDiscovery.h"
#include "ModelImpl/DeviceManager.h"
#include "ModelImpl/KelmDevice.h"
#include "ModelImpl/NetworkMonitor.h"
#include "Platform/DispatcherTimer.h"

namespace KelmControl::Fuzzing {

// A trap also fires in builds where NDEBUG removes assert.
inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

class DiscardingStream final : public Platform::IOutputStream {
public:
    // Finishes without suspending, so awaiting it never needs an event loop.
    QCoro::Task<> WriteAsync(std::span<const std::uint8_t>) override { co_return; }
    QCoro::Task<> FlushAsync() override { co_return; }
};

// Raises whole datagrams as the transport's delivery thread does.
class DeliveringCommunicator final : public Model::ICommunicator {
public:
    QCoro::Task<> Start() override { co_return; }
    QCoro::Task<> Stop() override { co_return; }
    QCoro::Task<std::shared_ptr<Platform::IOutputStream>> GetOutputStreamFor(Platform::HostName,
                                                                             QString) override {
        co_return std::make_shared<DiscardingStream>();
    }
    QCoro::Task<> SendDatagram(QByteArray, std::shared_ptr<Platform::IOutputStream>) override {
        co_return;
    }
    Platform::Event<Model::MessageReceivedArgs>& OnDatagramReceived() override {
        return m_received;
    }
    Platform::Event<QString>& OnError() override { return m_error; }
    QCoro::Task<> OnMulticastSettingsChanged() override { co_return; }
    bool IsRunning() const override { return true; }
    void RefreshMemberships() override {}
    Model::TransportState State() const override { return {}; }

    void Deliver(const std::uint8_t* data, std::size_t size, const Platform::HostName& from,
                 const QString& port) {
        Model::MessageReceivedArgs args{Platform::DataReader(data, size), m_local, from, port};
        // Has to be set before the event is raised, as the handlers read multi-byte fields from
        // this reader.
        args.reader.SetByteOrder(Platform::ByteOrder::LittleEndian);
        m_received.Raise(this, args);
    }

private:
    const Platform::HostName m_local{QStringLiteral("10.77.0.1")};
    Platform::Event<Model::MessageReceivedArgs> m_received;
    Platform::Event<QString> m_error;
};

// Never raises Tick, so work hung on the timer does not mix into a run.
class IdleTimer final : public Platform::ITimer {
public:
    void SetInterval(std::chrono::milliseconds) override {}
    void Start() override {}
    void Stop() override {}
    bool IsRunning() const override { return false; }
    Platform::Event<Platform::EventArgs>& Tick() override { return m_tick; }

private:
    Platform::Event<Platform::EventArgs> m_tick;
};

// Raises OnDeviceFound, and only from Report; the prune event is never raised, so no reported
// record is dropped through it.
class ReportingDiscovery final : public Model::IDiscovery {
public:
    Platform::Event<Model::DeviceInfoPtr>& OnDeviceFound() override { return m_found; }
    Platform::Event<Platform::EventArgs>& OnPrune() override { return m_prune; }
    void Start() override {}
    void Stop() override {}
    void Refresh() override {}
    void Report(const Model::DeviceInfoPtr& record) { m_found.Raise(this, record); }

private:
    Platform::Event<Model::DeviceInfoPtr> m_found;
    Platform::Event<Platform::EventArgs> m_prune;
};

// Discovery, monitor with the real compatibility test, transport and manager.
struct Engine {
    // Declaration order matters: monitor is given discovery, and manager is given monitor and
    // communicator, so each must be constructed after what it is given and is destroyed before it.
    ReportingDiscovery discovery;
    ModelImpl::NetworkMonitor monitor{discovery, &ModelImpl::KelmDevice::IsKelmDevice};
    DeliveringCommunicator communicator;
    ModelImpl::DeviceManager manager{monitor, communicator, std::make_unique<IdleTimer>()};

    // A compatible unit at the address, reported and opened.
    std::shared_ptr<ModelImpl::KelmDevice> Open(const QString& name, const QString& address) {
        auto attributes = std::make_shared<Model::AttributeMap>();
        attributes->insert(QStringLiteral("vid"), QStringLiteral("5175696C6C6D6572"));
        attributes->insert(QStringLiteral("model"), QStringLiteral("0000000000000020"));
        const Platform::HostName host(address);
        discovery.Report(std::make_shared<Model::DeviceDiscoveryInformation>(
            name, name, QStringLiteral("_netaudio-cmc._udp"), host, QStringLiteral("41161"),
            attributes));
        std::shared_ptr<ModelImpl::KelmDevice> device;
        // Every step completes at once here, so the task has ended on return.
        [](std::shared_ptr<ModelImpl::KelmDevice>& out, QString n, QString id,
           Model::IDeviceManager* m) -> QCoro::Task<> {
            // Name and id are parameters, because the coroutine frame keeps its own copies of
            // those; captures would stay in the temporary lambda.
            out = co_await ModelImpl::KelmDevice::CreateNew(std::move(n), std::move(id), m);
        }(device, name, address + QStringLiteral(":41161"), &manager);
        // Stops at set-up when no device came back, rather than at a null pointer later.
        Check(device != nullptr);
        return device;
    }
};

}  // namespace KelmControl::Fuzzing
