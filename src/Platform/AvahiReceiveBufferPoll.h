#pragma once

#include <avahi-common/watch.h>

namespace KelmControl::Platform {

// The poll API handed to avahi-core: the given one, except that every UDP
// socket registered through it gets a receive buffer of RequestedBytes
// first. avahi-core opens its mDNS sockets itself with the kernel's default
// buffer (about 200 KB), which a thousand units answering one query at once
// overflow: the answers that do not fit are lost until the next query.
// The kernel caps the request at net.core.rmem_max; the socket keeps what it
// was granted and the first shortfall is logged once, with the setting to raise.
// Must outlive everything made on it (the server and its watches).
class AvahiReceiveBufferPoll {
public:
    static constexpr int REQUESTED_BYTES = 4 * 1024 * 1024;

    explicit AvahiReceiveBufferPoll(const AvahiPoll* inner, int requestedBytes = REQUESTED_BYTES);

    AvahiReceiveBufferPoll(const AvahiReceiveBufferPoll&) = delete;
    AvahiReceiveBufferPoll& operator=(const AvahiReceiveBufferPoll&) = delete;

    const AvahiPoll* Api() const { return &m_api; }

    // Sets the receive buffer of a UDP socket (nothing else is touched) and
    // returns the size the kernel reports then; -1 for other descriptors.
    static int EnlargeReceiveBuffer(int fd, int requestedBytes);

private:
    static AvahiWatch* WatchNew(const AvahiPoll* api, int fd, AvahiWatchEvent event,
                                AvahiWatchCallback callback, void* userdata);

    // First, so that avahi-core's pointer to it leads back to this object.
    AvahiPoll m_api;
    const AvahiPoll* m_inner;
    const int m_requestedBytes;
};

}  // namespace KelmControl::Platform
