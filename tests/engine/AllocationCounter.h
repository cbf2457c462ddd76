// Counts every allocation and free this thread makes through malloc, calloc,
// realloc, the aligned allocators and free (so operator new and delete too,
// and what libraries allocate), so a test can prove a code path makes none.
#pragma once

#include <cstdint>

namespace vk77::test {

struct HeapTraffic {
    int64_t allocations = 0;  // reallocations count here too
    int64_t frees = 0;

    bool operator==(const HeapTraffic&) const = default;
};

// This thread's traffic since it started.
HeapTraffic heapTraffic();

}  // namespace vk77::test
