/*
 * Announces one service instance by posting the work to Avahi's thread, which alone touches the
 * stack, the group and the wanted instance. Publish stores what is wanted and opens the stack;
 * Apply then announces it once the stack is ready, and the stack's Ready handler calls Apply again
 * for the case where readiness comes later. Status and name flow back through an atomic and a
 * mutex, so callers can read them without waiting for that thread.
 */
#include "Platform/DnssdPublisher.h"

#include <chrono>
#include <future>

#include "Platform/AvahiPublication.h"
#include "Platform/AvahiStack.h"
#include "Platform/DnssdBackendChoice.h"

namespace KelmControl::Platform {

namespace {

// Long enough for avahi-core to send the goodbye it schedules on withdrawal.
constexpr std::chrono::milliseconds GOODBYE_GRACE{300};

}  // namespace

DnssdPublisher::DnssdPublisher(DnssdBackend backend) : m_backend(backend) {}

DnssdPublisher::DnssdPublisher() : DnssdPublisher(GetDnssdBackend()) {}

DnssdPublisher::~DnssdPublisher() {
    std::promise<void> done;
    std::future<void> goodbyeSent = done.get_future();
    std::unique_ptr<AvahiTimer> grace;
    m_thread.Post([&] {
        // Must be worked out before the group is reset. A group is built from m_stack, so the
        // stack exists whenever the group does.
        const bool embedded = m_group && m_stack->Server();
        m_group.reset();
        if (!embedded) {
            done.set_value();
            return;
        }
        grace = std::make_unique<AvahiTimer>(m_thread.Api(), [&] { done.set_value(); });
        grace->Start(GOODBYE_GRACE);
    });
    // Bounded: a stuck Avahi thread must not hang the caller for good.
    goodbyeSent.wait_for(std::chrono::seconds(2));
    // The group uses the stack and so goes before it. The posted work refers to this function's
    // locals, so the thread has to end before they leave scope.
    m_thread.RunAndStop([&] {
        grace.reset();
        m_group.reset();
        m_stack.reset();
    });
}

void DnssdPublisher::Publish(DnssdServiceInstance instance) {
    {
        // Lets PublishedName() answer with the requested name at once; the group's callback later
        // overwrites it with the name in use.
        std::lock_guard lock(m_nameMutex);
        m_publishedName = instance.InstanceName;
    }
    m_thread.Post([this, instance = std::move(instance)]() mutable {
        // Set first, so that a failure in the steps below is the status left standing.
        SetStatus(DnssdPublisherStatus::Registering);
        m_wanted = std::move(instance);
        EnsureStack();
        Apply();
    });
}

void DnssdPublisher::Withdraw() {
    m_thread.Post([this] {
        // Cleared first so that a later Ready does not announce the instance again. With a group,
        // the status is left to its callback.
        m_wanted.reset();
        if (m_group) {
            m_group->Withdraw();
        } else {
            SetStatus(DnssdPublisherStatus::Idle);
        }
    });
}

QString DnssdPublisher::PublishedName() const {
    std::lock_guard lock(m_nameMutex);
    return m_publishedName;
}

std::optional<DnssdBackend> DnssdPublisher::ActiveBackend() const {
    // The stack is made once and freed only in the destructor, so a pointer read here stays valid
    // while the publisher lives.
    const AvahiStack* stack = m_stackForQueries;
    return stack ? stack->Active() : std::nullopt;
}

void DnssdPublisher::SetStatus(DnssdPublisherStatus status) {
    // The exchange makes a repeated status silent: handlers hear only of changes.
    if (m_status.exchange(status) != status) m_statusChanged.Raise(this, status);
}

void DnssdPublisher::EnsureStack() {
    if (!m_stack) {
        AvahiStack::Handlers handlers;
        handlers.Ready = [this] { Apply(); };
        // m_wanted survives the loss, so the next Ready builds a new group and announces the same
        // instance again.
        handlers.Lost = [this] {
            m_group.reset();
            if (m_wanted) SetStatus(DnssdPublisherStatus::Registering);
        };
        handlers.Failed = [this](const QString&) {
            m_group.reset();
            SetStatus(DnssdPublisherStatus::Failed);
        };
        m_stack = std::make_unique<AvahiStack>(m_thread.Api(), m_backend, AvahiStack::Role::Publish,
                                               QStringLiteral("publisher"), std::move(handlers));
        m_stackForQueries = m_stack.get();
    }
    // Runs on every Publish, not only when the stack is made, so publishing after a failure asks
    // it to open again.
    m_stack->Open();
}

void DnssdPublisher::Apply() {
    if (!m_wanted || !m_stack->IsReady()) return;
    try {
        if (!m_group) {
            m_group = std::make_unique<AvahiPublication>(
                *m_stack, [this](DnssdPublisherStatus status, const QString& failure) {
                    if (status == DnssdPublisherStatus::Failed) {
                        // Until a stack is active, the configured choice is named, which for
                        // Automatic reads "the automatic choice failed: publishing: ...".
                        NoteDnssdFailure(m_stack->Active().value_or(m_backend),
                                         QStringLiteral("publishing: ") + failure);
                    }
                    // Null if the callback runs inside the group's constructor or during its
                    // reset; the name then stays as it was.
                    if (m_group) {
                        std::lock_guard lock(m_nameMutex);
                        m_publishedName = m_group->Name();
                    }
                    SetStatus(status);
                });
        }
        m_group->Publish(*m_wanted);
    } catch (const std::runtime_error& error) {
        NoteDnssdFailure(m_stack->Active().value_or(m_backend),
                         QStringLiteral("publishing: ") + QString::fromUtf8(error.what()));
        SetStatus(DnssdPublisherStatus::Failed);
    }
}

}  // namespace KelmControl::Platform
