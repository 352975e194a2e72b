/*
 * Publishes the DNS-SD instances of many units through a single Avahi stack. Publish and Withdraw
 * just post work to the poll thread, where the entry map and the stack live, so neither needs a
 * lock. The map records what each unit wants; Apply turns a wanted entry into a publication once
 * the stack is ready, either at once or later through the Ready handler. Lost and Failed drop the
 * publications but keep the entries, so the next Ready publishes them again.
 */
#include "SimResponder.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <stdexcept>

#include "Platform/AvahiPublication.h"
#include "Platform/AvahiStack.h"
#include "Platform/AvahiTimer.h"

namespace KelmControl::Tools {

namespace {

// Long enough for avahi-core to send the goodbyes it schedules on withdrawal.
constexpr std::chrono::milliseconds GOODBYE_GRACE{300};

void NoteFailure(const QString& unit, const QString& reason) {
    std::fprintf(stderr, "unit %s: DNS-SD publication failed: %s\n", qPrintable(unit),
                 qPrintable(reason));
}

}  // namespace

SimResponder::SimResponder(Platform::DnssdBackend backend) : m_backend(backend) {}

SimResponder::~SimResponder() {
    std::promise<void> done;
    std::future<void> goodbyesSent = done.get_future();
    std::unique_ptr<Platform::AvahiTimer> grace;
    m_thread.Post([&] {
        // Read before anything is torn down: an embedded server needs the grace period to send its
        // goodbyes, while without one the destructor can go on at once.
        const bool embedded = m_stack && m_stack->Server();
        m_entries.clear();
        if (!embedded) {
            done.set_value();
            return;
        }
        grace = std::make_unique<Platform::AvahiTimer>(m_thread.Api(), [&] { done.set_value(); });
        grace->Start(GOODBYE_GRACE);
    });
    // Bounded, so that a timer that does not fire cannot hang the exit; 2 s leaves ample room over
    // the 300 ms grace.
    goodbyesSent.wait_for(std::chrono::seconds(2));
    m_thread.RunAndStop([&] {
        grace.reset();
        m_entries.clear();
        m_stack.reset();
    });
}

void SimResponder::Publish(const QString& unit, Platform::DnssdServiceInstance instance) {
    m_thread.Post([this, unit, instance = std::move(instance)]() mutable {
        Entry& entry = m_entries[unit];
        entry.instance = std::move(instance);
        entry.wanted = true;
        EnsureStack();
        Apply(unit, entry);
    });
}

void SimResponder::Withdraw(const QString& unit) {
    m_thread.Post([this, unit] {
        const auto it = m_entries.find(unit);
        if (it == m_entries.end()) return;
        // The entry stays with wanted cleared, so a later Ready passes over it instead of
        // publishing the unit again.
        it->second.wanted = false;
        if (it->second.group) it->second.group->Withdraw();
    });
}

void SimResponder::EnsureStack() {
    if (!m_stack) {
        Platform::AvahiStack::Handlers handlers;
        handlers.Ready = [this] { ApplyAll(); };
        handlers.Lost = [this] {
            for (auto& [unit, entry] : m_entries) entry.group.reset();
        };
        handlers.Failed = [this](const QString& reason) {
            for (auto& [unit, entry] : m_entries) {
                entry.group.reset();
                if (entry.wanted) NoteFailure(unit, reason);
            }
        };
        m_stack = std::make_unique<Platform::AvahiStack>(
            m_thread.Api(), m_backend, Platform::AvahiStack::Role::Publish,
            QStringLiteral("publisher"), std::move(handlers));
    }
    m_stack->Open();
}

void SimResponder::ApplyAll() {
    for (auto& [unit, entry] : m_entries) Apply(unit, entry);
}

void SimResponder::Apply(const QString& unit, Entry& entry) {
    // Not being ready is no error: the entry keeps its instance, and ApplyAll comes back to it
    // from the Ready handler.
    if (!entry.wanted || !m_stack->IsReady()) return;
    try {
        if (!entry.group) {
            entry.group = std::make_unique<Platform::AvahiPublication>(
                *m_stack, [unit](Platform::DnssdPublisherStatus status, const QString& failure) {
                    if (status == Platform::DnssdPublisherStatus::Failed) {
                        NoteFailure(unit, failure);
                    }
                });
        }
        entry.group->Publish(entry.instance);
    } catch (const std::runtime_error& error) {
        NoteFailure(unit, QString::fromUtf8(error.what()));
    }
}

}  // namespace KelmControl::Tools
