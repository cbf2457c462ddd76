// The C allocator's entry points replaced in the test program, each counting
// and then handing on to glibc's own implementation.
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

thread_local int64_t tAllocations = 0;
thread_local int64_t tFrees = 0;

}  // namespace

extern "C" {

void* malloc(size_t size) {
    ++tAllocations;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    ++tAllocations;
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
    ++tAllocations;
    return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
    ++tAllocations;
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

void free(void* p) {
    if (p == nullptr) return;
    ++tFrees;
    __libc_free(p);
}

}  // extern "C"

namespace vk77::test {

HeapTraffic heapTraffic() {
    return {tAllocations, tFrees};
}

}  // namespace vk77::test
