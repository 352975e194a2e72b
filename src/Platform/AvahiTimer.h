#pragma once

#include <avahi-common/watch.h>

#include <chrono>
#include <functional>

namespace KelmControl::Platform {

// A one-shot timer on an Avahi poll. Use it on the poll's thread only.
class AvahiTimer {
public:
    AvahiTimer(const AvahiPoll* api, std::function<void()> onTimeout);
    ~AvahiTimer();

    AvahiTimer(const AvahiTimer&) = delete;
    AvahiTimer& operator=(const AvahiTimer&) = delete;

    void Start(std::chrono::milliseconds delay);
    void Cancel();

private:
    static void OnTimeout(AvahiTimeout* timeout, void* self);

    const AvahiPoll* m_api;
    std::function<void()> m_onTimeout;
    AvahiTimeout* m_timeout = nullptr;
};

}  // namespace KelmControl::Platform
