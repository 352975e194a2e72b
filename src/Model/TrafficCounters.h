#pragma once

#include <atomic>
#include <cstdint>

namespace KelmControl::Model {

// What the connections did on the wire beyond the ordinary, for the metrics.
// Counted on the receive thread and the UI thread and read from any thread:
// relaxed, as nothing is ordered by them.
struct TrafficCounters {
    // Changes sent again because no status confirmed them in time.
    std::atomic<std::uint64_t> resends{0};
    // Datagrams no connection took: from a sender without an open connection,
    // or not a well-formed status or info from the unit.
    std::atomic<std::uint64_t> datagramsDropped{0};

    void CountResend() { resends.fetch_add(1, std::memory_order_relaxed); }
    void CountDropped() { datagramsDropped.fetch_add(1, std::memory_order_relaxed); }
};

}  // namespace KelmControl::Model
