/*
 * Wraps one Avahi timeout that is created once, then armed by Start and disarmed by Cancel or by
 * firing; a second Start simply moves the deadline.
 */
#include "Platform/AvahiTimer.h"

#include <avahi-common/timeval.h>

#include <stdexcept>

namespace KelmControl::Platform {

AvahiTimer::AvahiTimer(const AvahiPoll* api, std::function<void()> onTimeout)
    : m_api(api), m_onTimeout(std::move(onTimeout)) {
    // Created disarmed; Start arms it.
    m_timeout = m_api->timeout_new(m_api, nullptr, &OnTimeout, this);
    if (!m_timeout) throw std::runtime_error("Avahi: cannot create a timer");
}

AvahiTimer::~AvahiTimer() { m_api->timeout_free(m_timeout); }

void AvahiTimer::Start(std::chrono::milliseconds delay) {
    struct timeval when {};
    avahi_elapse_time(&when, static_cast<unsigned>(delay.count()), 0);
    m_api->timeout_update(m_timeout, &when);
}

void AvahiTimer::Cancel() { m_api->timeout_update(m_timeout, nullptr); }

void AvahiTimer::OnTimeout(AvahiTimeout* timeout, void* self) {
    auto* timer = static_cast<AvahiTimer*>(self);
    // Disarming comes before the callback, so a Start made inside it stays in force.
    timer->m_api->timeout_update(timeout, nullptr);
    timer->m_onTimeout();
}

}  // namespace KelmControl::Platform
