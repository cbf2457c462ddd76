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

}  // namespace vk77
