#pragma once

#include <cstdint>

namespace KelmBench {

// Heap allocations counted at malloc level (malloc, calloc, realloc and the
// aligned forms, so also every operator new), by the role the calling thread
// took. Only binaries that compile MallocCounter.cpp count.
enum class ThreadRole : int { Other = 0, Receive = 1, Ui = 2 };
constexpr int ROLE_COUNT = 3;

void SetThreadRole(ThreadRole role);
ThreadRole CurrentThreadRole();
std::uint64_t Allocations(ThreadRole role);

}  // namespace KelmBench
