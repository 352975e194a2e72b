// Interposes the allocator of the whole process: libc, Qt and libstdc++ all
// reach these through the dynamic linker, so nothing allocates uncounted.
#include "MallocCounter.h"

#include <atomic>
#include <cstddef>

extern "C" {
// glibc's own entry points. The wrappers must forward to these, since a call to malloc would land
// in the wrapper again.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace KelmBench {
namespace {
// One running total for each role. Frees are not subtracted, so callers take the difference of two
// readings.
std::atomic<std::uint64_t> g_allocations[ROLE_COUNT];
// A thread that never sets a role counts as Other, which is 0.
thread_local int t_role = 0;

inline void Count() { g_allocations[t_role].fetch_add(1, std::memory_order_relaxed); }
}  // namespace

void SetThreadRole(ThreadRole role) { t_role = static_cast<int>(role); }
ThreadRole CurrentThreadRole() { return static_cast<ThreadRole>(t_role); }
std::uint64_t Allocations(ThreadRole role) {
    return g_allocations[static_cast<int>(role)].load(std::memory_order_relaxed);
}

}  // namespace KelmBench

extern "C" {

void* malloc(std::size_t size) {
    KelmBench::Count();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    KelmBench::Count();
    return __libc_calloc(count, size);
}
// Counts as one allocation each time, even if the block stays where it is.
void* realloc(void* pointer, std::size_t size) {
    KelmBench::Count();
    return __libc_realloc(pointer, size);
}
void free(void* pointer) { __libc_free(pointer); }
void* memalign(std::size_t alignment, std::size_t size) {
    KelmBench::Count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    KelmBench::Count();
    return __libc_memalign(alignment, size);
}
// Unlike the other forms, this one returns the error code itself and leaves the result pointer
// untouched on failure.
int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    KelmBench::Count();
    void* p = __libc_memalign(alignment, size);
    if (!p) return 12;  // ENOMEM
    *result = p;
    return 0;
}

}  // extern "C"
