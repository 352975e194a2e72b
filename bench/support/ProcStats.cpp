/*
 * Reads thread CPU time and process memory from Linux's /proc, and the time from the monotonic
 * clock, which changes to the wall clock don't move. The /proc readers return -1 when the file
 * cannot be opened or the value is not found.
 */
#include "ProcStats.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace KelmBench {

pid_t CurrentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

std::int64_t ThreadCpuNs(pid_t tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(tid));
    FILE* in = std::fopen(path, "r");
    if (!in) return -1;
    long long ns = -1;
    // The first field of schedstat is the time spent on the CPU, in nanoseconds.
    if (std::fscanf(in, "%lld", &ns) != 1) ns = -1;
    std::fclose(in);
    return ns;
}

std::int64_t ResidentKb(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* in = std::fopen(path, "r");
    if (!in) return -1;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, in)) {
        // The kernel gives this value in kB.
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            std::sscanf(line + 6, "%lld", &kb);
            break;
        }
    }
    std::fclose(in);
    return kb;
}

std::int64_t ResidentKb() { return ResidentKb(::getpid()); }

std::int64_t NowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace KelmBench
