// The slice markers of one sample slot and the slice starts derived from them.
#pragma once

#include <array>
#include <cstdint>

namespace vk77 {

constexpr int kMaxSlices = 64;

struct SliceSet {
    int16_t markCount = 0;
    std::array<int32_t, kMaxSlices> marks{};  // bytes into the sample, ascending
    int16_t startCount = 0;
    std::array<int32_t, kMaxSlices> starts{};  // bytes, derived from marks
    bool grid = true;                          // snap starts down to 256-byte 9xx steps
    bool zero = true;                          // snap to the nearest zero crossing while grid is off
    int16_t period = 214;                      // Amiga period the slices play at (C-3)
    bool gate = true;                          // a keyed slice stops at the next slice's start
};

// Every field equal, the unused entries of both arrays too.
inline bool sameSlices(const SliceSet& a, const SliceSet& b) {
    return a.markCount == b.markCount && a.marks == b.marks && a.startCount == b.startCount &&
           a.starts == b.starts && a.grid == b.grid && a.zero == b.zero && a.gate == b.gate &&
           a.period == b.period;
}

}  // namespace vk77
