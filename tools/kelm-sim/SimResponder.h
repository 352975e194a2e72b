#pragma once

#include <QString>
#include <map>
#include <memory>

#include "Platform/AvahiPollThread.h"
#include "Platform/DeviceWatcher.h"
#include "Platform/DnssdPublisher.h"

namespace KelmControl::Platform {
class AvahiPublication;
class AvahiStack;
}  // namespace KelmControl::Platform

namespace KelmControl::Tools {

// One DNS-SD stack on one Avahi thread that publishes the instances of many
// units, each in an entry group of its own (--one-responder). A DnssdPublisher
// per unit runs a stack and an mDNS socket per unit: with hundreds of units
// in one host, each of them receives and caches every other unit's answers,
// which costs the host more than the application under test.
// Call it from the thread that made it; failures are written to stderr.
class SimResponder {
public:
    explicit SimResponder(Platform::DnssdBackend backend);
    // Withdraws every instance (with a goodbye on the embedded stack) and ends the thread.
    ~SimResponder();

    SimResponder(const SimResponder&) = delete;
    SimResponder& operator=(const SimResponder&) = delete;

    // Publishes (or replaces) the instance of the unit called `unit`.
    void Publish(const QString& unit, Platform::DnssdServiceInstance instance);
    void Withdraw(const QString& unit);

private:
    struct Entry {
        Platform::DnssdServiceInstance instance;
        bool wanted = false;
        std::unique_ptr<Platform::AvahiPublication> group;
    };

    // On Avahi's thread.
    void EnsureStack();
    void Apply(const QString& unit, Entry& entry);
    void ApplyAll();

    const Platform::DnssdBackend m_backend;
    Platform::AvahiPollThread m_thread;
    // Owned by Avahi's thread.
    std::unique_ptr<Platform::AvahiStack> m_stack;
    std::map<QString, Entry> m_entries;
};

}  // namespace KelmControl::Tools
