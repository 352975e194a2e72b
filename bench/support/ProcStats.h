#pragma once

#include <sys/types.h>

#include <cstdint>

namespace KelmBench {

pid_t CurrentTid();
// Time a thread of this process has run on a CPU, in nanoseconds (schedstat).
std::int64_t ThreadCpuNs(pid_t tid);
// Resident memory of this process, in kilobytes.
std::int64_t ResidentKb();
std::int64_t ResidentKb(pid_t pid);
// Monotonic time in nanoseconds.
std::int64_t NowNs();

}  // namespace KelmBench
