// A song's chip planes are 4 MiB each. Under the address sanitizer every
// block of that size is a fresh mapping whose pages fault in again as the
// plane is zeroed, which made each run of a target that builds songs cost
// milliseconds. The targets linked with this keep freed planes for the next
// song instead, poisoned while they wait so that a stale use is still caught.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "song/Module.h"

namespace {

struct PlanePool {
    static constexpr int kKept = 16;  // planes waiting; more go back to the allocator
    void* waiting[kKept] = {};
    int waitingCount = 0;
    void* handedOut[4 * kKept] = {};  // planes in use, so a delete knows its own
    int handedOutCount = 0;

    bool own(void* block) {
        void** end = handedOut + handedOutCount;
        void** found = std::find(handedOut, end, block);
        if (found == end) return false;
        *found = handedOut[--handedOutCount];
        return true;
    }
    void lend(void* block) {
        if (handedOutCount < 4 * kKept) handedOut[handedOutCount++] = block;
    }
};

PlanePool& pool() {
    static PlanePool p;
    return p;
}

}  // namespace

// Every plain form of new and delete comes here, so that all of them pair
// malloc with free, as the sanitizer checks.
void* operator new(std::size_t size) {
    PlanePool& p = pool();
    if (size == vk77::kChipSize && p.waitingCount > 0) {
        void* block = p.waiting[--p.waitingCount];
        ASAN_UNPOISON_MEMORY_REGION(block, size);
        p.lend(block);
        return block;
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    if (size == vk77::kChipSize) p.lend(block);
    return block;
}

void operator delete(void* block) noexcept {
    PlanePool& p = pool();
    if (block != nullptr && p.own(block) && p.waitingCount < PlanePool::kKept) {
        ASAN_POISON_MEMORY_REGION(block, vk77::kChipSize);
        p.waiting[p.waitingCount++] = block;
        return;
    }
    std::free(block);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    operator delete(block);
}
void operator delete[](void* block) noexcept {
    operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    operator delete(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    operator delete(block);
}
