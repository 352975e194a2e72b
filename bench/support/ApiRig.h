#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "Services/ApiService.h"
#include "Services/Engine.h"
#include "Services/UnitLease.h"
#include "support/LoopbackGraph.h"

namespace KelmBench {

// The whole engine as `kelmctl serve` builds it, on a free loopback port
// with units reported by the bench, and the HTTP API on 127.0.0.1. Build,
// use and destroy on the UI thread, with its event loop.
class ApiRig {
public:
    ApiRig();
    ~ApiRig();
    ApiRig(const ApiRig&) = delete;
    ApiRig& operator=(const ApiRig&) = delete;

    // The engine's UDP port, where units send their statuses.
    std::uint16_t EnginePort() const { return m_enginePort; }
    // Reports a unit at address:port to discovery; its id.
    QString Report(std::uint32_t address, std::uint16_t port);
    // A lease as a panel of the window holds one; exits the program when the
    // unit cannot be opened.
    std::shared_ptr<KelmControl::Services::UnitLease> Lease(const QString& id);
    // Starts the API on a free port of 127.0.0.1; its port.
    std::uint16_t StartApi();

    KelmControl::Services::Engine& Engine() { return *m_engine; }

private:
    std::uint16_t m_enginePort = 0;
    LoopbackDiscovery* m_discovery = nullptr;  // owned by the engine
    std::unique_ptr<KelmControl::Services::Engine> m_engine;
    std::unique_ptr<KelmControl::Services::ApiService> m_api;
    std::vector<std::shared_ptr<KelmControl::Services::UnitLease>> m_leases;
};

// A free TCP port of 127.0.0.1, as the kernel hands one out.
std::uint16_t FreeTcpPort();

}  // namespace KelmBench
